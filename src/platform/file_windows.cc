// Windows: descriptors of the C runtime over Win32 handles. Writes, flushes and the rename go
// through the handles, so Windows' own error codes (a full disk, a file too large for the
// volume) reach the caller as the errno values is_no_room() knows.
#include "platform/file.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win32.h"

namespace framora::platform {

namespace fs = std::filesystem;

namespace {

// Fails with the system's message for the errno `code`, and hands the code on if asked.
Failure fail_with(int code, int* error_code) {
  if (error_code != nullptr) *error_code = code;
  return fail(system_message(code));
}

// The same for a Win32 error code, handed on as its errno value.
Failure fail_with_win32(DWORD code, int* error_code) {
  if (error_code != nullptr) *error_code = win32::errno_of(code);
  return fail(win32::message_of(code));
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Writes all of `bytes` to `file`; the Win32 error code, or 0 when everything was written.
DWORD write_all(HANDLE file, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes, chunk, &written, nullptr)) return ::GetLastError();
    if (written == 0) return ERROR_DISK_FULL;  // Nothing more taken: the disk is full.
    bytes += written;
    size -= written;
  }
  return 0;
}

}  // namespace

// --- UniqueFd ---

void UniqueFd::reset(int fd) noexcept {
  if (fd_ >= 0) (void)::_close(fd_);
  fd_ = fd;
}

Result<void> UniqueFd::close(int* error_code) {
  if (fd_ < 0) return {};
  if (::_close(std::exchange(fd_, -1)) != 0) return fail_with(errno, error_code);
  return {};
}

// --- Files ---

bool is_no_room(int code) { return code == ENOSPC || code == EFBIG; }

Result<TemporaryFile> create_temporary_file(const fs::path& folder, std::string_view name,
                                            mode_t mode, int* error_code) {
  // Windows knows only "read-only" of the permissions; not inherited by children, as
  // O_CLOEXEC on Linux.
  const int permissions = (mode & 0222) != 0 ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
  for (int attempt = 0;; ++attempt) {
    fs::path path = folder / path_from_text(temporary_file_name(name));
    UniqueFd fd(::_wopen(win32::system_path(path).c_str(),
                         _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, permissions));
    if (fd) return TemporaryFile{std::move(path), std::move(fd)};
    if (errno != EEXIST || attempt == 100) return fail_with(errno, error_code);
  }
}

Result<void> sync_folder(const fs::path& folder) {
  // A folder opens only with backup semantics; flushing it needs write access.
  win32::UniqueHandle handle(
      ::CreateFileW(win32::system_path(folder).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return fail(win32::message_of(::GetLastError()));
  if (!::FlushFileBuffers(handle.get())) return fail(win32::message_of(::GetLastError()));
  return {};
}

Result<void> replace_file(const fs::path& path, std::span<const std::uint8_t> bytes,
                          int* error_code) {
  if (error_code != nullptr) *error_code = 0;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  auto created = create_temporary_file(folder, path_to_text(path.filename()), 0666, error_code);
  if (!created) return fail(created.error());
  TemporaryFile& temporary = *created;
  const std::wstring temporary_name = win32::system_path(temporary.path);

  const HANDLE file = handle_of(temporary.fd.get());
  DWORD error = write_all(file, bytes.data(), bytes.size());
  // The data reach the disk before the name does, as on Linux.
  if (error == 0 && !::FlushFileBuffers(file)) error = ::GetLastError();
  int close_error = 0;
  const bool closed = temporary.fd.close(&close_error).ok();
  if (error == 0 && !closed) {
    (void)::DeleteFileW(temporary_name.c_str());
    return fail_with(close_error, error_code);
  }
  // Write-through: the rename is on the disk when the call returns, so the folder needs no
  // flush of its own.
  if (error == 0 && !::MoveFileExW(temporary_name.c_str(), win32::system_path(path).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ::GetLastError();
  }
  if (error != 0) {
    (void)::DeleteFileW(temporary_name.c_str());
    return fail_with_win32(error, error_code);
  }
  return {};
}

Result<std::vector<std::uint8_t>> read_file(const fs::path& path) {
  const std::wstring name = win32::system_path(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return fail(system_message(EISDIR));  // As Linux says it; Windows would deny access.
  }
  win32::UniqueHandle file(::CreateFileW(name.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fail(win32::message_of(::GetLastError()));
  std::vector<std::uint8_t> bytes;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
      return fail(win32::message_of(::GetLastError()));
    }
    if (got == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

Result<std::string> read_text_file(const fs::path& path) {
  auto bytes = read_file(path);
  if (!bytes.ok()) return fail(bytes.error());
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace framora::platform
