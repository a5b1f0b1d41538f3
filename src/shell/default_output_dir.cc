/*
 * Picks the default output folder, extracted_frames under the user's videos folder or under the
 * base derived from home when there is none, and turns it into text for the command's answer.
 */
#include "shell/default_output_dir.h"

#include "platform/paths.h"

namespace framora::shell {

namespace fs = std::filesystem;

fs::path default_output_dir(const std::optional<fs::path>& videos_dir,
                            const std::optional<fs::path>& home_dir) {
  const fs::path base = videos_dir ? *videos_dir : output_base_without_videos(home_dir);
  fs::path folder = base / "extracted_frames";
  std::error_code ignored;
  // A failure is ignored, so the path is returned even when it cannot be created.
  fs::create_directories(folder, ignored);
  return folder;
}

std::string default_output_dir_text() {
  return platform::path_to_text(
      default_output_dir(platform::user_videos_dir(), platform::home_dir()));
}

}  // namespace framora::shell
