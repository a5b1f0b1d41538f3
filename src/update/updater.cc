/*
 * Ties the update steps together. Updater::create() checks the settings and locates the
 * installation once. check() fetches and parses the manifest and compares its version with the
 * running one. download() streams the package into a private temporary file and verifies it, and
 * install() unpacks that verified descriptor through Installation. VerifiedPackage owns the
 * temporary file, so every return after it is made deletes the download. check_newer() runs in
 * both download() and install(), so neither can be used alone to go back to an older version.
 */
#include "update/updater.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <spdlog/spdlog.h>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace framora::update {
namespace {

namespace fs = std::filesystem;

// Names under "invalid" never name a server (RFC 6761); builds without a configured
// server use one.
bool is_reserved_host(std::string_view host) {
  // Matches "invalid" and any name under it, such as "updates.framora.invalid", but not a name
  // like "notinvalid".
  return host == "invalid" || host.ends_with(".invalid");
}

// A new empty file in the temporary folder that only this user can read, open for reading and writing.
Result<platform::TemporaryFile> create_download_file() {
  std::error_code error;
  // On POSIX systems temp_directory_path honours TMPDIR, which the tests point at their own
  // folder.
  const fs::path folder = fs::temp_directory_path(error);
  if (error) return fail("no temporary folder: " + error.message());
  auto created = platform::create_temporary_file(folder, "framora-update", 0600);
  if (!created) return fail("cannot create a temporary file: " + created.error());
  return created;
}

// Fails unless a verified trusted comment names `release` for `platform_key`: the product,
// the version exactly as the manifest wrote it and the platform key, separated by single
// spaces, and then nothing or a space and anything.
Result<void> check_release_named(std::string_view comment, const Release& release,
                                 std::string_view platform_key) {
  const std::string expected =
      std::string(kReleaseProduct) + " " + release.version + " " + std::string(platform_key);
  // The character after the expected text must be a space or the end, so "framora 1.2.0
  // linux-x86_64-musl" fails although it begins with the expected text. The version is the
  // manifest's string, so "1.2.0" and "1.2.0+build" do not match each other.
  if (comment.starts_with(expected) &&
      (comment.size() == expected.size() || comment[expected.size()] == ' ')) {
    return {};
  }
  return fail("the package is signed as \"" + std::string(comment) + "\", not as \"" + expected +
              "\"");
}

Result<void> check_newer(const SemanticVersion& offered, const SemanticVersion& running) {
  // The order ignores build metadata, so 1.0.6+rebuild is not newer than 1.0.6.
  if (offered > running) return {};
  return fail("version " + offered.to_string() + " is not newer than the running " +
              running.to_string());
}

}  // namespace

VerifiedPackage::VerifiedPackage(VerifiedPackage&& other) noexcept
    : file_(std::exchange(other.file_, fs::path())),
      fd_(std::move(other.fd_)),
      version_(std::move(other.version_)) {}

VerifiedPackage& VerifiedPackage::operator=(VerifiedPackage&& other) noexcept {
  if (this != &other) {
    // The file this object held is deleted before it takes over the other one's.
    discard();
    file_ = std::exchange(other.file_, fs::path());
    fd_ = std::move(other.fd_);
    version_ = std::move(other.version_);
  }
  return *this;
}

VerifiedPackage::~VerifiedPackage() { discard(); }

void VerifiedPackage::discard() {
  // The descriptor is closed before the path is removed. A failed removal is ignored, and clearing
  // the path makes a second discard() do nothing.
  fd_.reset();
  if (!file_.empty()) {
    std::error_code ignored;
    fs::remove(file_, ignored);
  }
  file_.clear();
}

Result<Updater> Updater::create(UpdaterSettings settings) {
  if (auto host = https_host(settings.endpoint); !host) return fail(host.error());
  Result<std::string> key_file = minisign::decode_base64(settings.public_key);
  if (!key_file) return fail("the update public key is not Base64 text");
  Result<minisign::PublicKey> key = minisign::parse_public_key(*key_file);
  if (!key) return fail("the update public key is not a minisign public key: " + key.error());
  const auto current = SemanticVersion::parse(settings.current_version);
  if (!current) {
    return fail("the running version \"" + settings.current_version +
                "\" is not a semantic version");
  }
  // Time-outs of zero would mean "none" to libcurl, or an instant stall.
  settings.connect_timeout = std::max(settings.connect_timeout, std::chrono::seconds(1));
  settings.stall_timeout = std::max(settings.stall_timeout, std::chrono::seconds(1));
  if (settings.program_dir.empty()) {
    // program_dir defaults to the parent of the executable's folder: <dir>/bin/framora gives
    // <dir>. If that folder cannot be found, program_dir stays empty and Installation::locate
    // receives it as it is.
    if (const auto exe_dir = platform::executable_dir())
      settings.program_dir = exe_dir->parent_path();
  }
  Installation installation = Installation::locate(settings.program_dir, settings.kept_paths);
  return Updater(std::move(settings), *key, *current, std::move(installation));
}

TransferOptions Updater::transfer_options() const {
  TransferOptions options;
  options.ca_file = settings_.ca_file;
  options.connect_timeout = settings_.connect_timeout;
  options.stall_timeout = settings_.stall_timeout;
  return options;
}

Result<std::optional<Release>> Updater::check() const {
  Result<std::string> host = https_host(settings_.endpoint);
  if (!host) return fail(host.error());
  if (is_reserved_host(*host)) {
    return fail("no update server is configured for this build (" + *host + ")");
  }
  spdlog::info("update: checking {}", settings_.endpoint);
  TransferOptions options = transfer_options();
  // Only the manifest gets a total time limit here; download() sets no total_timeout of its own.
  options.total_timeout = kManifestTimeout;
  options.max_bytes = kMaxManifestBytes;
  Result<std::string> manifest = fetch(settings_.endpoint, options);
  if (!manifest) return fail(manifest.error());
  Result<Release> release = parse_manifest(*manifest, settings_.platform_key);
  if (!release) return fail(release.error());
  if (auto https = https_host(release->url); !https) {
    return fail("the manifest's package address is refused: " + https.error());
  }
  // An equal version, one differing only in build metadata, or an older one yields an empty
  // optional rather than a failure.
  if (release->semantic_version <= current_) {
    spdlog::info("update: nothing newer than {} (the server offers {})", settings_.current_version,
                 release->version);
    return std::optional<Release>();
  }
  spdlog::info("update: {} is available (running {})", release->version, settings_.current_version);
  return std::optional<Release>(std::move(release).value());
}

Result<VerifiedPackage> Updater::download(const Release& release,
                                          const DownloadProgress& progress) const {
  if (auto newer = check_newer(release.semantic_version, current_); !newer) {
    return fail(newer.error());
  }
  // The signature is read first: a manifest with a broken one costs no download.
  Result<std::string> signature_file = minisign::decode_base64(release.signature);
  if (!signature_file) return fail("the manifest's signature is not Base64 text");
  Result<minisign::Signature> signature = minisign::parse_signature(*signature_file);
  if (!signature) return fail("the manifest's signature is unreadable: " + signature.error());

  auto created = create_download_file();
  if (!created) return fail(created.error());
  // Owns the file from here on: any return below deletes it.
  VerifiedPackage package(std::move(created).value(), release.semantic_version);
  spdlog::info("update: downloading {}", release.url);
  TransferOptions options = transfer_options();
  options.max_bytes = kMaxPackageBytes;
  if (auto downloaded = update::download(release.url, package.fd_.get(), options, progress);
      !downloaded) {
    return fail(downloaded.error());
  }
  // Verification reads the same open descriptor the download wrote, not the path.
  Result<void> verified = minisign::verify_file(key_, *signature, package.fd_.get());
  // The trusted comment is compared only after verify_file succeeded, so the words checked are
  // ones the key signed.
  if (verified)
    verified = check_release_named(signature->trusted_comment, release, settings_.platform_key);
  if (!verified) {
    spdlog::warn("update: refused the package of {}: {}", release.version, verified.error());
    return fail("the package of " + release.version + " is refused: " + verified.error());
  }
  spdlog::info("update: the package of {} is verified (trusted comment: {})", release.version,
               signature->trusted_comment);
  return package;
}

Result<void> Updater::install(VerifiedPackage package) const {
  // Both checks repeat what download() did, because any caller may hand a VerifiedPackage to
  // install(); returning their Result as it is keeps their messages.
  if (auto installable = installation_.check_installable(); !installable) return installable;
  if (auto newer = check_newer(package.version(), current_); !newer) return newer;
  // The package is a by-value parameter, so it is destroyed when this returns and its temporary
  // file is deleted whether the install succeeded or not.
  return installation_.install(package.fd_.get(), package.version());
}

Result<void> Updater::download_and_install(const Release& release,
                                           const DownloadProgress& progress) const {
  // Checking installability first means a system-managed installation downloads nothing.
  if (auto installable = installation_.check_installable(); !installable) return installable;
  Result<VerifiedPackage> package = download(release, progress);
  if (!package) return fail(package.error());
  return install(std::move(package).value());
}

fs::path Updater::program_to_restart() const {
  std::error_code error;
  // A failed read leaves running empty and the error is ignored; program_to_start decides what
  // that yields.
  const fs::path running = fs::read_symlink("/proc/self/exe", error);
  return installation_.program_to_start(running);
}

}  // namespace framora::update
