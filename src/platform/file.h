// Files and descriptors: the one owner of an open descriptor, the one way to make a
// temporary file, the one way to replace a file atomically, and reading a whole file.
//
// Nothing else in the program calls close() on a descriptor it opened or renames a finished
// file into place by hand: a descriptor lives in a UniqueFd, and a file that must never be
// seen half-written goes through replace_file(). Every call is thread-safe; errors come back
// as values with the system's message, never as exceptions; where a caller needs to tell
// failures apart, `error_code` (optional) receives the errno of the step that failed.
#ifndef FRAMORA_PLATFORM_FILE_H_
#define FRAMORA_PLATFORM_FILE_H_

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/result.h"

namespace framora::platform {

// Owns one open file descriptor and closes it exactly once: when it goes out of scope, when
// another replaces it, or when close() is called. Move-only. -1 means "none".
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives the descriptor up without closing it; the caller owns it from now on.
  [[nodiscard]] int release() noexcept;
  // Closes the descriptor held, if any, and takes `fd`. A failure to close is ignored.
  void reset(int fd = -1) noexcept;
  // Closes the descriptor now and reports what close() said, for a file just written: some
  // file systems report a failed write only there. Holds none afterwards, whatever happened.
  // `error_code` as for replace_file().
  Result<void> close(int* error_code = nullptr);

 private:
  int fd_ = -1;
};

// Whether the errno `code` says the file system or the user's quota is full, or that a file
// would pass the process's or the file system's size limit: a failure that every later write
// there meets too. (On Windows the disk-full and file-too-large errors arrive as the same
// errno values.)
bool is_no_room(int code);

// A file made by create_temporary_file(), open for reading and writing (a file just written
// can be read back, through the same descriptor, before it is used). Nothing removes it: the
// caller renames it into place or removes it.
struct TemporaryFile {
  std::filesystem::path path;
  UniqueFd fd;
};

// The name of a new temporary file for `name`: ".<name>.<12 random hex digits>.tmp".
std::string temporary_file_name(std::string_view name);

// Creates a new, empty file in `folder` that no one else has opened, named
// ".<name>.<12 random hex digits>.tmp" (the leading dot hides it, ".tmp" marks it as
// unfinished), with the permissions `mode` less the process's umask. Never reuses a file that
// is already there. Fails with the system's message when the folder cannot take a file.
// The descriptor is close-on-exec, as every descriptor this program opens.
Result<TemporaryFile> create_temporary_file(const std::filesystem::path& folder,
                                            std::string_view name, mode_t mode = 0666,
                                            int* error_code = nullptr);

// Replaces the file at `path` with `bytes`, atomically and durably: the bytes go to a
// temporary file in the same folder (create_temporary_file, mode 0666 less the umask),
// which is written in full, flushed to the disk (fsync), renamed over `path`, and then the
// folder itself is flushed so that the rename survives a crash too. Any reader, and the disk
// after a crash at any moment, sees either the old file (or none) or all of `bytes`, never
// part of them. On failure the old file is untouched and the temporary file is gone.
Result<void> replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                          int* error_code = nullptr);
Result<void> replace_file(const std::filesystem::path& path, std::string_view text,
                          int* error_code = nullptr);

// Flushes the folder's entries (a rename, a new or removed file in it) to the disk.
Result<void> sync_folder(const std::filesystem::path& folder);

// The whole content of the file at `path`. Fails with the system's message when it cannot be
// opened or read, or is a folder.
Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);
Result<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_FILE_H_
