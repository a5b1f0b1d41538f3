// The installed program as the updater sees it, and the one way it replaces itself.
//
// A self-updating installation keeps each version in a folder of its own and points at the
// one in use with a relative symbolic link:
//
//   <root>/current -> versions/1.0.6
//   <root>/versions/1.0.6/bin/framora, bin/framora-cli, share/framora/...
//
// Launchers start <root>/current/bin/framora. An install unpacks the new version into a
// hidden folder under versions/, renames it to versions/<version>, and then swaps current
// with one rename of a new link over the old one. Until that rename the old version is the
// installed one, whole; after it the new one is, whole. The running program's folder is
// never written to, so it keeps working until it restarts. Each install first removes what
// earlier installs left: unfinished folders, and versions that are neither current nor in
// use. A version is in use while any process runs an executable from its folder (this one,
// a second window of an older version, a command-line run, their side executables); the
// kernel's process table says so, so a program that has ended leaves nothing stale behind.
//
// What the user adds to a version's folder (the GPU upscaler and its models, named by
// kept_paths) is carried into the new version where the package brings nothing of that name:
// hard links to the current version's files (copies where linking fails), links as links.
//
// Anything else does not replace itself: a program under /usr or in a folder this user
// cannot write belongs to the system's package manager; any other layout (a build tree, a
// copied folder) is left to whoever put it there.
#ifndef FRAMORA_UPDATE_INSTALLATION_H_
#define FRAMORA_UPDATE_INSTALLATION_H_

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/result.h"
#include "update/semantic_version.h"

namespace framora::update {

enum class InstallKind {
  kSelfUpdating,   // The layout above, writable by this user.
  kSystemManaged,  // Under /usr, or not writable by this user.
  kOtherLayout,    // Writable, but not the layout above.
};

// A version unpacked beside the installation but not yet in use. Holds the installation's
// lock until it is activated or dropped; a dropped one stays on disk until the next install
// removes it. Move-only.
class StagedVersion {
 public:
  StagedVersion(StagedVersion&& other) noexcept = default;
  StagedVersion& operator=(StagedVersion&& other) noexcept = default;

  // The staged version's folder, versions/<version>.
  const std::filesystem::path& folder() const { return folder_; }

 private:
  friend class Installation;
  StagedVersion(std::filesystem::path folder, platform::UniqueFd lock)
      : folder_(std::move(folder)), lock_(std::move(lock)) {}

  std::filesystem::path folder_;
  platform::UniqueFd lock_;  // The installation's lock file; closing it releases the lock.
};

// Where and how the running program is installed. Reads the disk only in locate(). Copyable;
// the install calls may run on any thread, and two processes never install at once (the
// second fails).
class Installation {
 public:
  // Looks at `program_dir`, the folder that holds bin/framora. `kept_paths` are relative to a
  // version's folder: what an install carries from the current version into the new one.
  // Never fails.
  static Installation locate(const std::filesystem::path& program_dir,
                             std::vector<std::filesystem::path> kept_paths = {});

  InstallKind kind() const { return kind_; }
  const std::filesystem::path& program_dir() const { return program_dir_; }
  // <root>, for kSelfUpdating only; empty otherwise.
  const std::filesystem::path& root() const { return root_; }

  // Succeeds for kSelfUpdating; otherwise fails with the reason the user reads (for
  // kSystemManaged: updates come through the package manager).
  Result<void> check_installable() const;

  // Removes earlier installs' leftovers, unpacks the open package `package_fd`
  // (package_archive.h) into versions/<version>, checks that it holds bin/framora and carries
  // the kept paths into it. Leaves current as it is. Fails when the version's folder exists
  // already (it is the current one or in use), when another install holds the lock, when
  // the package does not unpack, when a kept path cannot be carried, or when `version` is
  // older than the current one (installed, not yet restarted into); a failed unpack leaves
  // nothing behind.
  Result<StagedVersion> unpack(int package_fd, const SemanticVersion& version) const;

  // Points current at the staged version, with one rename, and makes it durable.
  Result<void> activate(StagedVersion staged) const;

  // unpack() then activate(); succeeds at once, changing nothing, when `version` is current
  // already (installed earlier, not yet restarted into).
  Result<void> install(int package_fd, const SemanticVersion& version) const;

  // What a restart should start instead of `running_executable`: for kSelfUpdating the
  // executable of the same name under <root>/current, which is the new version once one is
  // installed; otherwise `running_executable` itself.
  std::filesystem::path program_to_start(const std::filesystem::path& running_executable) const;

 private:
  InstallKind kind_ = InstallKind::kOtherLayout;
  std::filesystem::path program_dir_;
  std::filesystem::path root_;
  std::vector<std::filesystem::path> kept_paths_;
};

}  // namespace framora::update

#endif  // FRAMORA_UPDATE_INSTALLATION_H_
