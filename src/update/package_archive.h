// Unpacking an update package: a tar archive, compressed with xz (or gzip), of a program
// folder. Every entry lands inside the destination folder or the whole unpack fails:
// absolute names, ".." components, device files and other special files are refused, a
// symbolic link must be relative and resolve to something inside the folder, and a hard
// link may only join an earlier file of the archive. Nothing is written through a link.
// Files get mode 0755 when the archive marks them executable and 0644 otherwise, folders
// 0755; owners and special bits are not restored.
#ifndef FRAMORA_UPDATE_PACKAGE_ARCHIVE_H_
#define FRAMORA_UPDATE_PACKAGE_ARCHIVE_H_

#include <filesystem>

#include "platform/result.h"

namespace framora::update {

// Unpacks the open archive `fd`, read from its start (its offset moves; it is not closed),
// into `destination`, an existing empty folder. On failure the folder may hold part of the
// archive; the caller removes it. Safe to call from any thread.
Result<void> unpack_package(int fd, const std::filesystem::path& destination);

// The same for the archive file at `archive` (for tools; the updater unpacks the descriptor
// it verified).
Result<void> unpack_package(const std::filesystem::path& archive,
                            const std::filesystem::path& destination);

}  // namespace framora::update

#endif  // FRAMORA_UPDATE_PACKAGE_ARCHIVE_H_
