/*
 * Carries text, paths, error codes and argument lists across to Win32. The text conversions reuse
 * the shared UTF-8 and UTF-16 helpers; message_of builds on errno_of, asking the system only for
 * codes left at EIO; command_line quotes each argument through append_quoted.
 */
#include <cerrno>
#include <cstring>

#include "platform/text.h"
#include "platform/win32.h"

namespace framora::platform::win32 {

namespace fs = std::filesystem;

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW-w64's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

}  // namespace

std::wstring wide(std::string_view utf8) {
  const std::u16string text = utf8_to_utf16(utf8);
  // Copies unit by unit; wchar_t is 16 bits on Windows, so each char16_t fits unchanged.
  return std::wstring(text.begin(), text.end());
}

std::string narrow(std::wstring_view utf16) {
  return utf16_to_utf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

std::wstring system_path(const fs::path& path) {
  const std::wstring& given = path.native();
  if (given.starts_with(L"\\\\?\\")) return given;
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  std::wstring text = absolute.make_preferred().native();
  // MAX_PATH counts the terminating null; a folder's name must leave room for "\8.3".
  if (text.size() < MAX_PATH - 12) return text;
  // A network path keeps its server: \\server\share becomes \\?\UNC\server\share.
  if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
  return L"\\\\?\\" + text;
}

int errno_of(DWORD error) {
  // Several Win32 codes fold into one errno each, so callers cannot tell them apart afterwards;
  // anything unlisted reads as EIO.
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return ENOEXEC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    default:
      return EIO;
  }
}

std::string message_of(DWORD error) {
  const int code = errno_of(error);
  if (code != EIO) return system_message(code);
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its pointer through the
  // argument, hence the cast of &text.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? narrow(std::wstring_view(text, length)) : "";
  if (text != nullptr) ::LocalFree(text);
  // Trims surrounding white space, such as a closing line break, then one final period.
  message = std::string(trim(message));
  if (!message.empty() && message.back() == '.') message.pop_back();
  // An empty result, as from a failed lookup, falls back to the code's number.
  return message.empty() ? "Windows error " + std::to_string(error) : message;
}

namespace {

// One argument as the C runtime's parser reads it back: see command_line().
void append_quoted(std::wstring_view argument, std::wstring& line) {
  // A non-empty argument without blanks or quotes goes through bare; its backslashes stay literal,
  // as no quote follows them.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: double them there, and escape the
    // quote itself.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // The closing quote follows: the backslashes before it are doubled too.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

std::wstring command_line(const std::vector<std::wstring>& argv) {
  std::wstring line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i == 0) {
      // The program name is wrapped in quotes without escaping, even when it has no blanks.
      line += L'"' + argv[0] + L'"';
      continue;
    }
    // One space separates arguments; an empty argv yields an empty line.
    line += L' ';
    append_quoted(argv[i], line);
  }
  return line;
}

}  // namespace framora::platform::win32
