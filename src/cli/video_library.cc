/*
 * Expands command-line arguments into the list of videos to extract. An argument that is not a
 * folder passes through as given. A folder is walked recursively for files with a video extension,
 * which are sorted by their native path text. Each video gets an output base that mirrors its
 * subfolder and a final folder named after the video. A last pass marks every video whose
 * normalized final folder an earlier entry already claimed.
 */
#include "cli/video_library.h"

#include <algorithm>
#include <map>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "media/video_files.h"
#include "media/video_probe.h"
#include "platform/paths.h"

namespace framora::cli {

namespace {

namespace fs = std::filesystem;

// The videos below `folder`, as paths relative to it, in byte order.
std::vector<fs::path> videos_below(const fs::path& folder, std::vector<std::string>& errors) {
  std::vector<fs::path> found;
  std::error_code error;
  // Subfolders denied by permissions are skipped quietly; any other error stops the walk but keeps
  // what was found so far.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // An entry whose type cannot be read counts as not regular and is skipped without an error.
    std::error_code type_error;
    if (it->is_regular_file(type_error) && media::has_video_extension(it->path())) {
      // The path is kept relative so its subfolder can be mirrored under the output base.
      found.push_back(it->path().lexically_relative(folder));
    }
  }
  if (error) {
    errors.push_back(fmt::format("{}: {}", platform::path_to_text(folder), error.message()));
  }
  // Comparing native() strings gives byte order, so ".hidden/h.mp4" and "a.MKV" sort before
  // "b.mp4", as the tests expect.
  std::sort(found.begin(), found.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return found;
}

LibraryVideo video_at(std::string path, fs::path output_base_dir) {
  LibraryVideo video;
  // final_dir is taken from path before path is moved.
  video.final_dir = output_base_dir / platform::path_from_text(media::video_name(path));
  video.path = std::move(path);
  video.output_base_dir = std::move(output_base_dir);
  return video;
}

}  // namespace

VideoLibrary find_videos(const std::vector<std::string>& arguments,
                         const fs::path& output_base_dir) {
  VideoLibrary library;
  for (const std::string& argument : arguments) {
    const fs::path folder = platform::path_from_text(argument);
    std::error_code error;
    // An error from is_directory, such as a missing path, also counts as not a folder, so the
    // argument is kept as a video.
    if (!fs::is_directory(folder, error)) {
      library.videos.push_back(video_at(argument, output_base_dir));
      continue;
    }
    const std::size_t errors_before = library.errors.size();
    const std::vector<fs::path> found = videos_below(folder, library.errors);
    // The empty-folder error is added only when the walk reported no error of its own.
    if (found.empty() && library.errors.size() == errors_before) {
      // A folder that gives nothing to do is most likely the wrong folder: say so.
      library.errors.push_back(fmt::format("{}: no videos in this folder (looked for {})",
                                           platform::path_to_text(folder),
                                           fmt::join(media::kVideoExtensions, ", ")));
    }
    for (const fs::path& relative : found) {
      const fs::path subfolder = relative.parent_path();
      // The folder text as given is joined with the relative file path.
      library.videos.push_back(
          video_at(platform::path_bytes(folder / relative),
                   subfolder.empty() ? output_base_dir : output_base_dir / subfolder));
    }
  }
  // One folder per video: compare the folders as the file system would, without asking it.
  std::map<fs::path, std::size_t> first_with_folder;
  // The map keeps the first index for each normalized final folder; a later duplicate fails to
  // insert and gets the earlier index. For example, lib/clip.mkv at 0 and lib/clip.mp4 at 1 both
  // give out/clip, so video 1 gets same_folder_as = 0.
  for (std::size_t i = 0; i < library.videos.size(); ++i) {
    LibraryVideo& video = library.videos[i];
    const auto [earlier, inserted] =
        first_with_folder.emplace(video.final_dir.lexically_normal(), i);
    if (!inserted) video.same_folder_as = earlier->second;
  }
  return library;
}

}  // namespace framora::cli
