#include "update/installation.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <set>
#include <utility>

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/text.h"
#include "update/package_archive.h"

namespace framora::update {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCurrent = "current";
constexpr const char* kVersions = "versions";
constexpr const char* kLockFile = ".install-lock";
// Names of what an install makes before it is complete; whatever still bears them belongs
// to an install that never finished.
constexpr std::string_view kPartialPrefix = ".partial-";
constexpr std::string_view kNewLinkPrefix = ".current-";

std::string system_error(std::string_view what) {
  return std::string(what) + ": " + platform::system_message(errno);
}

std::string random_suffix() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::uint64_t bits = random(); text.size() < 12; bits >>= 4) text += kHex[bits & 15];
  return text;
}

bool is_under_usr(const fs::path& path) {
  auto it = path.begin();
  return it != path.end() && *it == "/" && ++it != path.end() && *it == "usr";
}

// With the effective user and groups: those the install would write with.
bool writable(const fs::path& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The folder name that <root>/current points at ("versions/NAME"), or nothing when current
// is not such a link.
std::optional<std::string> current_version_name(const fs::path& root) {
  std::error_code error;
  const fs::path target = fs::read_symlink(root / kCurrent, error);
  if (error) return std::nullopt;
  auto it = target.begin();
  if (it == target.end() || *it != kVersions || ++it == target.end()) return std::nullopt;
  const std::string name = it->string();
  if (++it != target.end() || name.empty() || name.starts_with('.')) return std::nullopt;
  return name;
}

// Takes the installation's lock without waiting. Returns the open lock file; closing it
// releases the lock.
Result<platform::UniqueFd> lock_installation(const fs::path& root) {
  const fs::path path = root / kLockFile;
  platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd) return fail(system_error("cannot open " + path.string()));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return fail("another update is being installed");
    return fail(system_error("cannot lock " + path.string()));
  }
  return fd;
}

// The names of the folders under `versions` (a real path, no link in it) from which some
// process runs its executable, by /proc/PID/exe, which names the executable's real path.
// Processes of other users cannot be seen and do not count. Nothing when /proc cannot be
// read at all, so that the caller keeps every version.
std::optional<std::set<std::string>> versions_in_use(const fs::path& versions) {
  std::set<std::string> names;
  std::error_code error;
  fs::directory_iterator it("/proc", error);
  if (error) return std::nullopt;
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() ||
        !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::error_code unreadable;
    const fs::path executable = fs::read_symlink(it->path() / "exe", unreadable);
    if (unreadable) continue;  // Ended since, a kernel thread, or another user's.
    const fs::path inside = executable.lexically_relative(versions);
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".") continue;
    names.insert(inside.begin()->string());
  }
  if (error) return std::nullopt;
  return names;
}

// Removes unfinished folders and links of earlier installs, and every version that is
// neither current, nor the running one, nor in use by another process. Failures are
// logged, not fatal: what stays behind is removed next time.
void remove_leftovers(const fs::path& root, const fs::path& program_dir) {
  const auto current = current_version_name(root);
  const std::string running = program_dir.filename().string();
  const auto in_use = versions_in_use(root / kVersions);
  if (!in_use) spdlog::warn("update: cannot tell which versions run (no /proc); keeping them all");
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root / kVersions, error)) {
    const std::string name = entry.path().filename().string();
    const bool unfinished = name.starts_with(kPartialPrefix);
    if ((current && name == *current) || name == running) continue;
    if (!unfinished && (!in_use || in_use->contains(name))) {
      if (in_use) spdlog::info("update: keeping {}, which a running program uses", name);
      continue;
    }
    std::error_code removed;
    fs::remove_all(entry.path(), removed);
    if (removed)
      spdlog::warn("update: cannot remove {}: {}", entry.path().string(), removed.message());
  }
  for (const auto& entry : fs::directory_iterator(root, error)) {
    if (!entry.path().filename().string().starts_with(kNewLinkPrefix)) continue;
    std::error_code removed;
    fs::remove(entry.path(), removed);
  }
}

// Puts `from` at `to` where nothing is yet: a regular file as a hard link (a copy where
// linking fails), a link as the same link, a folder entry by entry. Whatever is at `to`
// already (the package's own) stays; other kinds of file are left out.
Result<void> carry(const fs::path& from, const fs::path& to) {
  std::error_code error;
  const fs::file_status source = fs::symlink_status(from, error);
  if (error) return fail("cannot read " + from.string() + ": " + error.message());
  std::error_code absent;
  const fs::file_status target = fs::symlink_status(to, absent);
  const bool taken = fs::exists(target);
  if (fs::is_directory(source)) {
    if (taken && !fs::is_directory(target)) return {};
    if (!taken && !fs::create_directory(to, error)) {
      return fail("cannot create " + to.string() + ": " + error.message());
    }
    for (fs::directory_iterator it(from, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
      if (auto carried = carry(it->path(), to / it->path().filename()); !carried) return carried;
    }
    if (error) return fail("cannot read " + from.string() + ": " + error.message());
    return {};
  }
  if (taken) return {};
  if (fs::is_symlink(source)) {
    fs::copy_symlink(from, to, error);
  } else if (fs::is_regular_file(source)) {
    fs::create_hard_link(from, to, error);
    if (error) {
      error.clear();
      fs::copy_file(from, to, error);
    }
  } else {
    return {};
  }
  if (error) return fail("cannot carry " + from.string() + ": " + error.message());
  return {};
}

// Carries each kept path that the first of `sources` to hold it has into `folder`.
Result<void> carry_kept_paths(const std::vector<fs::path>& kept_paths,
                              const std::vector<fs::path>& sources, const fs::path& folder) {
  for (const fs::path& kept : kept_paths) {
    const fs::path name = kept.lexically_normal();
    if (name.empty() || name.is_absolute() || *name.begin() == "..") continue;
    for (const fs::path& source : sources) {
      std::error_code absent;
      if (!fs::exists(fs::symlink_status(source / name, absent))) continue;
      std::error_code error;
      fs::create_directories((folder / name).parent_path(), error);
      if (error) return fail("cannot create " + (folder / name).parent_path().string());
      if (auto carried = carry(source / name, folder / name); !carried) return carried;
      spdlog::info("update: carried {} from {} into the new version", name.string(),
                   source.filename().string());
      break;
    }
  }
  return {};
}

// Writes everything of the file system that holds `folder` to the disk. Comes before a
// rename that makes a folder current, so that its files are never still only in memory
// when it is.
Result<void> sync_file_system(const fs::path& folder) {
  platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(system_error("cannot open " + folder.string()));
  if (::syncfs(fd.get()) != 0) {
    return fail(system_error("cannot write " + folder.string() + " to the disk"));
  }
  return {};
}

}  // namespace

Installation Installation::locate(const fs::path& program_dir,
                                  std::vector<fs::path> kept_paths) {
  Installation installation;
  installation.kept_paths_ = std::move(kept_paths);
  std::error_code error;
  installation.program_dir_ = fs::weakly_canonical(program_dir, error);
  if (error) installation.program_dir_ = program_dir.lexically_normal();
  const fs::path& folder = installation.program_dir_;
  if (is_under_usr(folder)) {
    installation.kind_ = InstallKind::kSystemManaged;
    return installation;
  }
  const fs::path versions = folder.parent_path();
  const fs::path root = versions.parent_path();
  if (versions.filename() == kVersions && current_version_name(root)) {
    installation.kind_ = writable(root) && writable(versions) ? InstallKind::kSelfUpdating
                                                              : InstallKind::kSystemManaged;
    if (installation.kind_ == InstallKind::kSelfUpdating) installation.root_ = root;
    return installation;
  }
  installation.kind_ = writable(folder) ? InstallKind::kOtherLayout : InstallKind::kSystemManaged;
  return installation;
}

Result<void> Installation::check_installable() const {
  switch (kind_) {
    case InstallKind::kSelfUpdating:
      return {};
    case InstallKind::kSystemManaged:
      return fail("Framora in " + program_dir_.string() +
                  " was installed by the system; updates come through the package manager");
    case InstallKind::kOtherLayout:
      break;
  }
  return fail("Framora in " + program_dir_.string() +
              " cannot replace itself (it is not a self-updating installation); install the "
              "new release the way this one was installed");
}

Result<StagedVersion> Installation::unpack(int package_fd, const SemanticVersion& version) const {
  if (auto installable = check_installable(); !installable) return fail(installable.error());
  Result<platform::UniqueFd> lock = lock_installation(root_);
  if (!lock) return fail(lock.error());
  StagedVersion staged(fs::path(), std::move(lock).value());  // Owns the lock from here on.

  // An installed version waiting for a restart is never replaced by an older one.
  if (const auto current = current_version_name(root_)) {
    const auto installed = SemanticVersion::parse(*current);
    if (installed && version < *installed) {
      return fail("version " + version.to_string() + " is older than the installed " + *current);
    }
  }
  remove_leftovers(root_, program_dir_);
  const std::string name = version.to_string();
  const fs::path folder = root_ / kVersions / name;
  std::error_code error;
  if (fs::exists(fs::symlink_status(folder, error))) {
    return fail("version " + name + " is installed already");
  }

  const fs::path partial =
      root_ / kVersions / (std::string(kPartialPrefix) + name + "-" + random_suffix());
  if (!fs::create_directory(partial, error)) {
    return fail("cannot create " + partial.string() + ": " + error.message());
  }
  auto discard = [&partial](std::string why) -> Result<StagedVersion> {
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    return fail(std::move(why));
  };
  if (auto unpacked = unpack_package(package_fd, partial); !unpacked) {
    return discard(unpacked.error());
  }
  const fs::path program = partial / "bin" / "framora";
  if (!fs::is_regular_file(fs::symlink_status(program, error)) ||
      ::faccessat(AT_FDCWD, program.c_str(), X_OK, AT_EACCESS) != 0) {
    return discard("the package holds no program bin/framora");
  }
  // From the version that launchers start, else from the running one.
  std::vector<fs::path> sources;
  if (const auto current = current_version_name(root_))
    sources.push_back(root_ / kVersions / *current);
  sources.push_back(program_dir_);
  if (auto carried = carry_kept_paths(kept_paths_, sources, partial); !carried) {
    return discard("cannot keep the user's files: " + carried.error());
  }
  if (auto synced = sync_file_system(partial); !synced) {
    return discard(synced.error());
  }
  if (::rename(partial.c_str(), folder.c_str()) != 0) {
    return discard(system_error("cannot rename the unpacked folder to " + folder.string()));
  }
  staged.folder_ = folder;
  spdlog::info("update: unpacked {} into {}", name, folder.string());
  return staged;
}

Result<void> Installation::activate(StagedVersion staged) const {
  if (auto installable = check_installable(); !installable) return installable;
  const fs::path link = root_ / (std::string(kNewLinkPrefix) + random_suffix());
  const fs::path target = fs::path(kVersions) / staged.folder().filename();
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    return fail(system_error("cannot create the link " + link.string()));
  }
  // The swap: from here on the new version is the installed one.
  if (::rename(link.c_str(), (root_ / kCurrent).c_str()) != 0) {
    const std::string why = system_error("cannot point current at " + target.string());
    ::unlink(link.c_str());
    return fail(why);
  }
  if (auto synced = platform::sync_folder(root_); !synced) {
    return fail("cannot write " + root_.string() + " to the disk: " + synced.error());
  }
  spdlog::info("update: {} now points at {}", (root_ / kCurrent).string(), target.string());
  return {};
}

Result<void> Installation::install(int package_fd, const SemanticVersion& version) const {
  // Installed before, but the program has not restarted yet: nothing to do.
  if (kind_ == InstallKind::kSelfUpdating && current_version_name(root_) == version.to_string()) {
    spdlog::info("update: {} is installed already; it runs after a restart", version.to_string());
    return {};
  }
  Result<StagedVersion> staged = unpack(package_fd, version);
  if (!staged) return fail(staged.error());
  return activate(std::move(staged).value());
}

fs::path Installation::program_to_start(const fs::path& running_executable) const {
  if (kind_ != InstallKind::kSelfUpdating) return running_executable;
  return root_ / kCurrent / "bin" / running_executable.filename();
}

}  // namespace framora::update
