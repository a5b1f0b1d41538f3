/*
 * On Windows the base without a Videos folder is always the root of drive C.
 */
#include "shell/default_output_dir.h"

namespace framora::shell {

std::filesystem::path output_base_without_videos(
    const std::optional<std::filesystem::path>& /*home_dir*/) {
  return std::filesystem::path(L"C:\\");
}

}  // namespace framora::shell
