// Where things are: the running program's folder, the resource folder, the user's Videos
// folder, a search of PATH, and the conversion of paths to the text the page and logs see.
#ifndef FRAMORA_PLATFORM_PATHS_H_
#define FRAMORA_PLATFORM_PATHS_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace framora::platform {

// The two folders a program finds its tools in; either may be unknown.
struct ProgramDirs {
  std::optional<std::filesystem::path> executable_dir;  // Side executables live here.
  std::optional<std::filesystem::path> resource_dir;    // Resource files (upscaler models).

  // The folders of the running program.
  static ProgramDirs of_this_process();
};

// The folder of the running executable, or nothing when it cannot be determined.
std::optional<std::filesystem::path> executable_dir();

// The folder of the installed program's resource files (it holds "bin/models" for the
// upscaler). Installed: <prefix>/share/framora beside <prefix>/bin. Run from the build tree:
// the folder "resources" beside the executable. Nothing when neither exists.
std::optional<std::filesystem::path> resource_dir();

// The same rule, for an executable living in `exe_dir`.
std::optional<std::filesystem::path> resource_dir_for(const std::filesystem::path& exe_dir);

// The user's Videos folder: XDG_VIDEOS_DIR from the user-dirs file, or ~/Videos when that
// exists. Nothing when it cannot be determined.
std::optional<std::filesystem::path> user_videos_dir();

// The user's home folder, or nothing.
std::optional<std::filesystem::path> home_dir();

// The first executable regular file called `name` in the folders of PATH, or nothing.
std::optional<std::filesystem::path> find_in_path(std::string_view name);

// Whether `path` is a regular file this process may run.
bool is_executable_file(const std::filesystem::path& path);

// The file name of the program `name` on this system: `name` itself on Linux, `name` +
// ".exe" on Windows.
std::string executable_file_name(std::string_view name);

// The build's target triple, e.g. "x86_64-unknown-linux-gnu" ("x86_64-pc-windows-msvc" for
// Windows, the name side executables carry there).
std::string_view target_triple();

// A path as UTF-8 text; bytes that are not valid UTF-8 (on Windows: unpaired UTF-16
// surrogates) become U+FFFD. The one way a path becomes text: never path::string(), which
// on Windows converts through the ANSI code page.
std::string path_to_text(const std::filesystem::path& path);

// Text as a path: the bytes unchanged on Linux, UTF-8 read as UTF-16 on Windows (invalid
// UTF-8 there becomes U+FFFD). The one way text becomes a path: a path made from a
// std::string on Windows reads it in the ANSI code page.
std::filesystem::path path_from_text(std::string_view text);

// The inverse of path_from_text, for a path that goes back into a request or a command line
// as text: its bytes unchanged on Linux (valid UTF-8 or not), UTF-8 on Windows.
std::string path_bytes(const std::filesystem::path& path);

// path_to_text with every "\\?\" removed: the form used in events and upscaler arguments.
std::string display_path(const std::filesystem::path& path);

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_PATHS_H_
