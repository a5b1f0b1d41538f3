// Windows: paths are UTF-16, the program's own file comes from GetModuleFileNameW and the
// user's folders are known folders.
#include "platform/paths.h"

#include <cstdlib>

#include <shlobj.h>

#include "platform/build_target.h"
#include "platform/text.h"
#include "platform/win32.h"

namespace framora::platform {

namespace fs = std::filesystem;

namespace {

// A known folder of the current user (FOLDERID_...), or nothing.
std::optional<fs::path> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* folder = nullptr;
  std::optional<fs::path> result;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder)) &&
      folder != nullptr && folder[0] != L'\0') {
    result = fs::path(folder);
  }
  ::CoTaskMemFree(folder);
  return result;
}

// An environment variable as wide text, or nothing when it is unset or empty.
std::optional<std::wstring> environment(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  if (value == nullptr || value[0] == L'\0') return std::nullopt;
  return std::wstring(value);
}

}  // namespace

std::optional<fs::path> executable_dir() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return std::nullopt;
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);  // Cut short: a long path.
  }
  const fs::path exe(name);
  if (!exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

std::optional<fs::path> home_dir() {
  if (auto profile = known_folder(FOLDERID_Profile)) return profile;
  if (auto profile = environment(L"USERPROFILE")) return fs::path(*profile);
  return std::nullopt;
}

std::optional<fs::path> user_videos_dir() { return known_folder(FOLDERID_Videos); }

bool is_executable_file(const fs::path& path) {
  // Windows runs any file it can read; what makes a program is the file being there.
  const DWORD attributes = ::GetFileAttributesW(win32::system_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string executable_file_name(std::string_view name) {
  if (ascii_lower(name).ends_with(".exe")) return std::string(name);
  return std::string(name) + ".exe";
}

std::optional<fs::path> find_in_path(std::string_view name) {
  const auto path_variable = environment(L"PATH");
  if (!path_variable) return std::nullopt;
  const fs::path file_name = path_from_text(executable_file_name(name));
  std::wstring_view rest = *path_variable;
  while (true) {
    const std::size_t separator = rest.find(L';');
    std::wstring folder(rest.substr(0, separator));
    // A folder may be written in quotes, to hold a ';' of its own.
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    if (!folder.empty()) {
      const fs::path candidate = fs::path(folder) / file_name;
      if (is_executable_file(candidate)) return candidate;
    }
    if (separator == std::wstring_view::npos) break;
    rest.remove_prefix(separator + 1);
  }
  return std::nullopt;
}

std::string_view target_triple() {
  // The name the side executables carry on Windows, whichever compiler built this program.
  static const std::string triple = std::string(kTargetProcessor) + "-pc-windows-msvc";
  return triple;
}

std::string path_to_text(const fs::path& path) { return win32::narrow(path.native()); }

fs::path path_from_text(std::string_view text) { return fs::path(win32::wide(text)); }

std::string path_bytes(const fs::path& path) { return win32::narrow(path.native()); }

}  // namespace framora::platform
