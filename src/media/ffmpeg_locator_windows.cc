// Windows: the system's FFmpeg is what the command "where" finds, as a user's console would.
#include "media/ffmpeg_locator.h"

#include <windows.h>

#include "platform/paths.h"
#include "platform/subprocess.h"
#include "platform/text.h"

namespace framora::media {

std::optional<std::filesystem::path> system_ffmpeg() {
  // where.exe from the system folder: never a "where" of the current folder or of PATH.
  wchar_t system_folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(system_folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  const auto where = std::filesystem::path(system_folder) / L"where.exe";
  auto ended = platform::run_and_collect(where, {"ffmpeg"});
  // Not started, failed, or nothing printed: not found.
  if (!ended.ok() || !ended->status.succeeded()) return std::nullopt;
  std::string_view output = ended->std_out;
  const std::string first_line(output.substr(0, output.find('\n')));
  const std::string path(platform::trim(platform::utf8_lossy(first_line)));
  if (path.empty()) return std::nullopt;
  return platform::path_from_text(path);
}

}  // namespace framora::media
