/*
 * Finds the resource folder by checking two fixed places relative to the executable's folder, and
 * turns paths into display text. resource_dir_for tries the installed layout first, so it wins
 * when both exist. resource_dir and ProgramDirs::of_this_process feed it the running program's
 * folder. display_path strips every "\\?\" from a path's UTF-8 text.
 */
#include "platform/paths.h"

namespace framora::platform {

namespace fs = std::filesystem;

std::optional<fs::path> resource_dir_for(const fs::path& exe_dir) {
  // The error_code overload keeps is_directory from throwing, so a folder that cannot be examined
  // counts as absent.
  std::error_code error;
  // Installed: <prefix>/bin/framora with its resources in <prefix>/share/framora.
  const fs::path installed = exe_dir.parent_path() / "share" / "framora";
  if (fs::is_directory(installed, error)) return installed;
  // Build tree: build/framora with build/resources.
  const fs::path beside = exe_dir / "resources";
  if (fs::is_directory(beside, error)) return beside;
  return std::nullopt;
}

std::optional<fs::path> resource_dir() {
  const auto exe_dir = executable_dir();
  if (!exe_dir) return std::nullopt;
  return resource_dir_for(*exe_dir);
}

ProgramDirs ProgramDirs::of_this_process() {
  return ProgramDirs{platform::executable_dir(), platform::resource_dir()};
}

std::string display_path(const fs::path& path) {
  std::string text = path_to_text(path);
  constexpr std::string_view kVerbatim = "\\\\?\\";
  // The search restarts where the erased text began, so "\\?\\\?\C:\v" loses both prefixes and
  // becomes "C:\v".
  for (std::size_t at = text.find(kVerbatim); at != std::string::npos;
       at = text.find(kVerbatim, at)) {
    text.erase(at, kVerbatim.size());
  }
  return text;
}

}  // namespace framora::platform
