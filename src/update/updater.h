// The self-updater: asks the update server whether a newer release exists, downloads its
// package, verifies the package's minisign signature, and installs it beside the running
// program (installation.h), which keeps running until it is restarted.
//
// Nothing is installed that did not verify against the public key of the settings: a
// package that fails is deleted and the installation is left exactly as it was. The
// signature also binds the release: its trusted comment must begin with the product, the
// version the manifest offered and this system's platform key, separated by single spaces
// ("framora 1.2.0 linux-x86_64"; more words may follow after a space), and only a version
// newer than the running one is downloaded or installed. A server cannot pass off an older
// signed release, or another system's, under a newer number.
//
// An Updater holds no mutable state: its methods may run on any thread, at the same time,
// and each blocks its thread for the network and the disk (run them off the window's
// thread). Progress callbacks run on the calling thread, between pieces of the transfer;
// they must return quickly and must not throw.
#ifndef FRAMORA_UPDATE_UPDATER_H_
#define FRAMORA_UPDATE_UPDATER_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/file.h"
#include "platform/result.h"
#include "update/https_client.h"
#include "update/installation.h"
#include "update/manifest.h"
#include "update/minisign.h"
#include "update/semantic_version.h"
#include "update/update_settings.h"

namespace framora::update {

// The manifest may be at most this long, and its transfer may take at most this long.
inline constexpr std::uint64_t kMaxManifestBytes = 64 * 1024;
inline constexpr std::chrono::seconds kManifestTimeout{60};
// A package may be at most this long.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{2} << 30;

// The first word of a package's trusted comment.
inline constexpr std::string_view kReleaseProduct = "framora";

// A downloaded package whose signature has verified, in a temporary file that stays open
// from the download to the install: the install unpacks this descriptor, the very file that
// was verified, so replacing the file at its path changes nothing. The file is deleted, and
// the descriptor closed, when the object goes away. Move-only; made only by
// Updater::download().
class VerifiedPackage {
 public:
  VerifiedPackage(VerifiedPackage&& other) noexcept;
  VerifiedPackage& operator=(VerifiedPackage&& other) noexcept;
  VerifiedPackage(const VerifiedPackage&) = delete;
  VerifiedPackage& operator=(const VerifiedPackage&) = delete;
  ~VerifiedPackage();

  // Where the file was made (for messages and tests; nothing reads it by this name).
  const std::filesystem::path& file() const { return file_; }
  const SemanticVersion& version() const { return version_; }

 private:
  friend class Updater;
  VerifiedPackage(platform::TemporaryFile file, SemanticVersion version)
      : file_(std::move(file.path)), fd_(std::move(file.fd)), version_(std::move(version)) {}
  void discard();

  std::filesystem::path file_;  // Empty once moved from.
  platform::UniqueFd fd_;       // Open for reading and writing; none once moved from.
  SemanticVersion version_;
};

class Updater {
 public:
  // Checks the settings: an https endpoint, a readable minisign public key, a semantic
  // current version. Finds the installation (program_dir, or this process's).
  static Result<Updater> create(UpdaterSettings settings);

  // Fetches the manifest and returns the release on offer when it is newer than the running
  // version, or nothing when it is not. Fails for any problem (no server configured, the
  // network, the certificate, a manifest that is too large or wrong, see manifest.h, a
  // package address that is not https). A system-managed installation still learns of a
  // newer release here.
  Result<std::optional<Release>> check() const;

  // Streams the release's package into a temporary file, reporting `progress`, and verifies
  // its signature and that its trusted comment names this release and this system (see
  // above). Fails at once, downloading nothing, for a version not newer than the running
  // one. On any failure the file is deleted and nothing else has changed.
  Result<VerifiedPackage> download(const Release& release, const DownloadProgress& progress) const;

  // Installs a verified package (Installation::install). Fails without touching anything
  // when this installation does not replace itself (Installation::check_installable) or the
  // package's version is not newer than the running one.
  Result<void> install(VerifiedPackage package) const;

  // Refuses at once what install() would refuse; otherwise download() then install().
  Result<void> download_and_install(const Release& release, const DownloadProgress& progress) const;

  // The executable a restart should start: after an install, the new version's.
  std::filesystem::path program_to_restart() const;

  const UpdaterSettings& settings() const { return settings_; }
  const Installation& installation() const { return installation_; }

 private:
  Updater(UpdaterSettings settings, minisign::PublicKey key, SemanticVersion current,
          Installation installation)
      : settings_(std::move(settings)),
        key_(key),
        current_(std::move(current)),
        installation_(std::move(installation)) {}

  TransferOptions transfer_options() const;

  UpdaterSettings settings_;
  minisign::PublicKey key_;
  SemanticVersion current_;
  Installation installation_;
};

}  // namespace framora::update

#endif  // FRAMORA_UPDATE_UPDATER_H_
