/*
 * Returns the given home folder on Linux, or the system temporary folder when there is none.
 */
#include "shell/default_output_dir.h"

namespace framora::shell {

std::filesystem::path output_base_without_videos(
    const std::optional<std::filesystem::path>& home_dir) {
  if (home_dir) return *home_dir;
  std::error_code error;
  return std::filesystem::temp_directory_path(error);
}

}  // namespace framora::shell
