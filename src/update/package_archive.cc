#include "update/package_archive.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/text.h"

namespace framora::update {
namespace {

namespace fs = std::filesystem;

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using ArchiveWriter = std::unique_ptr<archive, decltype(&archive_write_free)>;

// An entry's name made relative to the package's root: "./" prefixes and empty or "."
// components dropped. Nothing for an absolute name or one with a ".." component; an empty
// path for the root itself.
std::optional<fs::path> relative_name(std::string_view name) {
  if (name.starts_with('/')) return std::nullopt;
  fs::path result;
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") result /= fs::path(part);
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return result;
}

// Whether a link placed at `entry` (relative to the root) and pointing at `target` names a
// place inside the root when read as written.
bool link_stays_inside(const fs::path& entry, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  const fs::path resolved = (entry.parent_path() / fs::path(target)).lexically_normal();
  const auto first = resolved.begin();
  return resolved.empty() || first == resolved.end() || *first != "..";
}

bool is_inside(const fs::path& path, const fs::path& root) {
  const auto [root_end, unused] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end();
}

// After unpacking: every link resolves, through whatever links it passes, to an existing
// place inside the root. Catches chains that the per-link check cannot see.
Result<void> check_links(const fs::path& root) {
  std::error_code error;
  const fs::path real_root = fs::canonical(root, error);
  if (error) return fail("cannot read the unpacked folder: " + error.message());
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_symlink(error)) continue;
    const fs::path real = fs::canonical(it->path(), error);
    if (error || !is_inside(real, real_root)) {
      return fail("the package holds a link that leads nowhere or out of its folder: " +
                  it->path().lexically_relative(root).string());
    }
  }
  if (error) return fail("cannot read the unpacked folder: " + error.message());
  return {};
}

std::string archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unknown error";
}

Result<void> copy_data(archive* in, archive* out) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    const int status = archive_read_data_block(in, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return {};
    if (status != ARCHIVE_OK) return fail("the package is damaged: " + archive_error(in));
    if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) {
      return fail("cannot write the unpacked files: " + archive_error(out));
    }
  }
}

// Checks one entry and points it at its place under `destination`. Fails for anything
// that must not be unpacked.
Result<void> prepare_entry(archive_entry* entry, const fs::path& destination, bool& skip) {
  const char* raw_name = archive_entry_pathname(entry);
  const std::string shown = raw_name != nullptr ? raw_name : "";
  const auto name = relative_name(shown);
  if (!name) return fail("the package holds a name outside its folder: " + shown);
  skip = name->empty();  // The root folder's own entry.
  if (skip) return {};

  const mode_t type = archive_entry_filetype(entry);
  if (const char* hardlink = archive_entry_hardlink(entry); hardlink != nullptr) {
    const auto target = relative_name(hardlink);
    if (!target || target->empty()) {
      return fail("the package holds a hard link outside its folder: " + shown);
    }
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(destination / *target, error))) {
      return fail("the package holds a hard link to no earlier file: " + shown);
    }
    archive_entry_set_hardlink(entry, (destination / *target).c_str());
  } else if (type == AE_IFLNK) {
    const char* target = archive_entry_symlink(entry);
    if (target == nullptr || !link_stays_inside(*name, target)) {
      return fail("the package holds a link that leads out of its folder: " + shown);
    }
  } else if (type == AE_IFREG) {
    archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0111) != 0 ? 0755 : 0644);
  } else if (type == AE_IFDIR) {
    archive_entry_set_perm(entry, 0755);
  } else {
    return fail("the package holds a special file: " + shown);
  }
  archive_entry_set_pathname(entry, (destination / *name).c_str());
  return {};
}

}  // namespace

Result<void> unpack_package(const fs::path& archive, const fs::path& destination) {
  const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot read the package: " + platform::system_message(errno));
  Result<void> unpacked = unpack_package(fd, destination);
  ::close(fd);
  return unpacked;
}

Result<void> unpack_package(int fd, const fs::path& destination) {
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    return fail("cannot read the package: " + platform::system_message(errno));
  }
  ArchiveReader in(archive_read_new(), archive_read_free);
  archive_read_support_filter_xz(in.get());
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // Reads the descriptor and leaves it open.
  if (archive_read_open_fd(in.get(), fd, 1 << 16) != ARCHIVE_OK) {
    return fail("cannot read the package: " + archive_error(in.get()));
  }

  ArchiveWriter out(archive_write_disk_new(), archive_write_free);
  // Never write through a link or a ".." even if a check above were wrong; restore modes
  // (made safe above) and times, but no owners, ACLs or attributes. Names are absolute
  // under the real destination, which therefore must contain no link itself.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME);
  std::error_code error;
  const fs::path root = fs::canonical(destination, error);
  if (error) return fail("cannot unpack into " + destination.string() + ": " + error.message());
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(in.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return fail("the package is damaged: " + archive_error(in.get()));
    bool skip = false;
    if (auto ready = prepare_entry(entry, root, skip); !ready) return ready;
    if (skip) continue;
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      return fail("cannot unpack the package: " + archive_error(out.get()));
    }
    if (auto copied = copy_data(in.get(), out.get()); !copied) return copied;
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      return fail("cannot unpack the package: " + archive_error(out.get()));
    }
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    return fail("cannot unpack the package: " + archive_error(out.get()));
  }
  return check_links(root);
}

}  // namespace framora::update
