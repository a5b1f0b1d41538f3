// Linux: paths are bytes, the program's own file is /proc/self/exe, the user's folders come
// from the environment and the XDG user-dirs file.
#include "platform/paths.h"

#include <cstdlib>
#include <fstream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/build_target.h"
#include "platform/text.h"

namespace framora::platform {

namespace fs = std::filesystem;

std::optional<fs::path> executable_dir() {
  std::error_code error;
  // /proc/self/exe links to the running file. A failed read, for instance without /proc, or a name
  // with no parent folder gives nothing.
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

std::optional<fs::path> home_dir() {
  // A non-empty HOME wins; otherwise the password entry of the real user id is used.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return fs::path(home);
  }
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return fs::path(entry->pw_dir);
  }
  return std::nullopt;
}

namespace {

// XDG_VIDEOS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs, written as "$HOME/Videos" or as an
// absolute path. The file names the home folder itself when the user has no Videos folder,
// which counts as none.
std::optional<fs::path> xdg_videos_dir(const fs::path& home) {
  // An absolute XDG_VIDEOS_DIR in the environment takes precedence over the file; a relative or
  // empty value is ignored.
  if (const char* direct = std::getenv("XDG_VIDEOS_DIR"); direct != nullptr && direct[0] == '/') {
    return fs::path(direct);
  }
  fs::path config = home / ".config";
  // Only an absolute XDG_CONFIG_HOME replaces ~/.config, matching the rule above.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  }
  // A file that cannot be opened makes getline fail at once, so the function returns nothing.
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view kKey = "XDG_VIDEOS_DIR=";
    std::string_view rest = trim(line);
    if (!rest.starts_with(kKey)) continue;
    rest.remove_prefix(kKey.size());
    // The value is usually quoted: "\"$HOME/Videos\"" becomes $HOME/Videos.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
      rest = rest.substr(1, rest.size() - 2);
    }
    fs::path result;
    // "$HOME/Videos" loses its first 5 characters to give "/Videos", then its leading slashes to
    // give "Videos", and the result is home/Videos. "$HOME" or "$HOME/" alone gives home itself,
    // which the check below rejects.
    if (rest.starts_with("$HOME")) {
      rest.remove_prefix(5);
      while (rest.starts_with('/')) rest.remove_prefix(1);
      result = rest.empty() ? home : home / fs::path(rest);
    } else if (rest.starts_with('/')) {
      result = fs::path(rest);
    } else {
      // Any other form is skipped, so a later line with a usable entry can still count.
      continue;
    }
    // The comparison is lexical: "/home/u/" matches "/home/u", but symbolic links are not
    // resolved.
    if (result.lexically_normal() == home.lexically_normal()) return std::nullopt;
    return result;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> user_videos_dir() {
  const auto home = home_dir();
  if (!home) return std::nullopt;
  if (auto xdg = xdg_videos_dir(*home)) return xdg;
  // No user-dirs entry: the conventional folder, when it exists.
  std::error_code error;
  if (fs::is_directory(*home / "Videos", error)) return *home / "Videos";
  return std::nullopt;
}

std::optional<fs::path> find_in_path(std::string_view name) {
  const char* path_variable = std::getenv("PATH");
  if (path_variable == nullptr) return std::nullopt;
  std::string_view rest = path_variable;
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    // An empty entry, from a leading, trailing or doubled colon, means the current folder.
    // "/bin::" tries /bin, then ".", then "." again.
    if (folder.empty()) folder = ".";
    const fs::path candidate = fs::path(folder) / fs::path(name);
    if (is_executable_file(candidate)) return candidate;
    // The last entry has no colon; substr with npos above took the rest of the text.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::string_view target_triple() {
  // The triple is built on the first call. The static string lives until exit, so the returned
  // view stays valid.
  static const std::string triple =
      std::string(kTargetProcessor) + "-unknown-" + std::string(kTargetSystem) + "-gnu";
  return triple;
}

std::string path_to_text(const fs::path& path) { return utf8_lossy(path.native()); }

// On Linux, text becomes a path byte for byte, so invalid UTF-8 survives; only path_to_text
// replaces it.
fs::path path_from_text(std::string_view text) { return fs::path(std::string(text)); }

std::string path_bytes(const fs::path& path) { return path.native(); }

std::string executable_file_name(std::string_view name) { return std::string(name); }

bool is_executable_file(const fs::path& path) {
  // stat follows symbolic links, so a link to a program counts. access checks X_OK for the real
  // user id.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace framora::platform
