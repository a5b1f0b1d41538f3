// Linux: descriptors from open(), durability from fsync() of the file and of its folder.
#include "platform/file.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

namespace framora::platform {

namespace fs = std::filesystem;

namespace {

// Fails with the system's message for `code`, and hands the code to the caller if asked.
Failure fail_with(int code, int* error_code) {
  if (error_code != nullptr) *error_code = code;
  return fail(system_message(code));
}

// Writes all of `bytes` to `fd`; false with errno set when the file takes less.
bool write_all(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = ENOSPC;  // write() says nothing more; a full disk is the only cause seen.
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

// --- UniqueFd ---

void UniqueFd::reset(int fd) noexcept {
  // On Linux the descriptor is gone even when close() fails, EINTR included: never retry.
  if (fd_ >= 0) (void)::close(fd_);
  fd_ = fd;
}

Result<void> UniqueFd::close(int* error_code) {
  if (fd_ < 0) return {};
  // EINTR: the descriptor is closed all the same, and nothing was lost.
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return fail_with(errno, error_code);
  return {};
}

// --- Files ---

bool is_no_room(int code) { return code == ENOSPC || code == EDQUOT || code == EFBIG; }

Result<TemporaryFile> create_temporary_file(const fs::path& folder, std::string_view name,
                                            mode_t mode, int* error_code) {
  for (int attempt = 0;; ++attempt) {
    fs::path path = folder / temporary_file_name(name);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd) return TemporaryFile{std::move(path), std::move(fd)};
    if (errno != EEXIST || attempt == 100) return fail_with(errno, error_code);
  }
}

Result<void> sync_folder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(system_message(errno));
  if (::fsync(fd.get()) != 0) return fail(system_message(errno));
  return {};
}

Result<void> replace_file(const fs::path& path, std::span<const std::uint8_t> bytes,
                          int* error_code) {
  if (error_code != nullptr) *error_code = 0;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  auto created = create_temporary_file(folder, path.filename().native(), 0666, error_code);
  if (!created) return fail(created.error());
  TemporaryFile& temporary = *created;

  int error = 0;
  if (!write_all(temporary.fd.get(), bytes.data(), bytes.size())) error = errno;
  // The data reach the disk before the name does: after a crash the name never points at a
  // file whose blocks were not yet written.
  if (error == 0 && ::fsync(temporary.fd.get()) != 0) error = errno;
  int close_error = 0;
  if (!temporary.fd.close(&close_error) && error == 0) error = close_error;
  if (error == 0 && ::rename(temporary.path.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    (void)::unlink(temporary.path.c_str());
    return fail_with(error, error_code);
  }
  // The new file is in place for every reader from here on. Flushing the folder makes the
  // rename itself survive a crash; a file system that cannot flush folders takes nothing
  // from the replacement, so that failure is not the caller's.
  (void)sync_folder(folder);
  return {};
}

namespace {

template <typename Bytes>
Result<Bytes> read_into(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(system_message(errno));
  Bytes bytes;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(system_message(errno));  // EISDIR for a folder.
    if (got == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

}  // namespace

Result<std::vector<std::uint8_t>> read_file(const fs::path& path) {
  return read_into<std::vector<std::uint8_t>>(path);
}

Result<std::string> read_text_file(const fs::path& path) { return read_into<std::string>(path); }

}  // namespace framora::platform
