/*
 * Finds the FFmpeg executable. It tries the bundled file name in the program's folders, then the
 * system's FFmpeg, and fails with the Chinese not-found text.
 */
#include "media/ffmpeg_locator.h"

#include "messages/message_catalogue.h"
#include "platform/paths.h"

namespace framora::media {

namespace fs = std::filesystem;

std::string ffmpeg_file_name() {
  return platform::executable_file_name("ffmpeg-" + std::string(platform::target_triple()));
}

Result<fs::path> locate_ffmpeg(const platform::ProgramDirs& dirs) {
  const fs::path file_name = platform::path_from_text(ffmpeg_file_name());
  // Anything on disk counts, file or folder: a broken bundle is reported when it runs.
  const auto exists = [](const fs::path& path) {
    std::error_code error;
    // The error_code overload makes an unreadable place count as absent rather than throw.
    return fs::exists(path, error);
  };
  // The executable folder comes first, so a copy beside the program wins over one in the resource
  // folder.
  if (dirs.executable_dir && exists(*dirs.executable_dir / file_name)) {
    return *dirs.executable_dir / file_name;
  }
  if (dirs.resource_dir) {
    if (exists(*dirs.resource_dir / file_name)) return *dirs.resource_dir / file_name;
    if (exists(*dirs.resource_dir / "bin" / file_name)) {
      return *dirs.resource_dir / "bin" / file_name;
    }
  }
  if (auto installed = system_ffmpeg()) return *installed;
  // The message is translated to Chinese ("zh") whatever the user's language.
  return fail(messages::translate(messages::kFfmpegNotFound, "zh"));
}

}  // namespace framora::media
