// The videos an `extract` command line names: files as given, and every video inside the
// folders it names.
//
// A folder is searched to any depth for regular files with a video extension
// (media::kVideoExtensions, any letter case); symbolic links to files count, links to
// folders are not followed. Its videos come in byte order of their paths, so the same folder
// gives the same order on every run. A video found inside a folder gets its pictures under
// the output folder's copy of its subfolder: for the folder "shows" and -o out,
// shows/s1/e1.mp4 -> out/s1/e1/. Two videos whose pictures would land in one folder
// (s1/e1.mp4 and s1/e1.mkv) cannot both run; the later is marked with the earlier.
#ifndef FRAMORA_CLI_VIDEO_LIBRARY_H_
#define FRAMORA_CLI_VIDEO_LIBRARY_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace framora::cli {

struct LibraryVideo {
  std::string path;                       // As given, or the folder joined with the file.
  std::filesystem::path output_base_dir;  // The run's outputBaseDir.
  std::filesystem::path final_dir;        // Where its pictures go: base / video name.
  // Set when an earlier video of the list already has final_dir: that video's index.
  std::optional<std::size_t> same_folder_as;
};

struct VideoLibrary {
  std::vector<LibraryVideo> videos;  // In command-line order, each folder's in path order.
  // Folders that could not be searched or hold no video, one text each.
  std::vector<std::string> errors;
};

// Expands `arguments`. An argument that is not a folder stays a video as it is (whether it
// exists is the run's to find out). Reads the disk; never throws.
VideoLibrary find_videos(const std::vector<std::string>& arguments,
                         const std::filesystem::path& output_base_dir);

}  // namespace framora::cli

#endif  // FRAMORA_CLI_VIDEO_LIBRARY_H_
