// Windows only: what this folder's *_windows.cc files share, and nothing else includes.
//
// Inside the program text is UTF-8 and a path is a std::filesystem::path; Windows takes
// UTF-16. These helpers are the crossing: text both ways, a path as a Win32 call wants it,
// Win32 error codes as the errno values the rest of the program tells failures apart by,
// a command line that Windows splits back into the same arguments, and a handle owner.
#ifndef FRAMORA_PLATFORM_WIN32_H_
#define FRAMORA_PLATFORM_WIN32_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <windows.h>

namespace framora::platform::win32 {

// UTF-8 as UTF-16 and back, invalid sequences and unpaired surrogates as U+FFFD.
std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// `path` for a Win32 or CRT call that takes a file name: made absolute, with backslashes,
// and, when it is as long as MAX_PATH or longer, with the "\\?\" (or "\\?\UNC\") prefix that
// lifts the limit. A path that already has a prefix is passed as it is.
std::wstring system_path(const std::filesystem::path& path);

// The errno value for a Win32 error code, so that callers compare failures the same way on
// every system: a full disk or quota is ENOSPC, a file past the volume's size limit EFBIG, a
// missing file ENOENT. Codes with no counterpart are EIO.
int errno_of(DWORD error);

// The message for a Win32 error code: the C library's text for the errno above where there
// is one (the same words as on Linux), the system's own text otherwise.
std::string message_of(DWORD error);

// One command line from `argv` (program first) that CommandLineToArgvW, and the C runtime's
// start-up code, split into exactly `argv` again: arguments with blanks or quotes, or empty
// ones, are quoted, and backslashes before a quote are doubled. The program's name is quoted
// without escapes, as its parse has none (a file name cannot hold a quote).
std::wstring command_line(const std::vector<std::wstring>& argv);

// Owns one kernel handle and closes it exactly once. Move-only. Null and
// INVALID_HANDLE_VALUE both mean "none".
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return handle_; }
  // Gives the handle up without closing it; the caller owns it from now on.
  [[nodiscard]] HANDLE release() noexcept { return std::exchange(handle_, nullptr); }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return valid(); }
  void reset(HANDLE handle = nullptr) noexcept {
    if (valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace framora::platform::win32

#endif  // FRAMORA_PLATFORM_WIN32_H_
