/*
 * Runs the Updater end to end against a local HTTPS test server, a test signing key and a fake
 * installation of version 1.0.6. The fixture publishes signed packages and manifests on the server
 * and builds settings that trust the server's certificate. It points the temporary folder at tmp_,
 * so each test can check that no download is left behind. The tests cover which versions are
 * offered, refused manifests and endpoints, the automation overrides, a full install with progress
 * events, and bad signatures or trusted comments. They also cover versions not newer than the
 * running one, a package path replaced after verification, broken transfers and a system-managed
 * installation.
 */
#include "update/updater.h"

#include <cstdlib>
#include <fstream>
#include <numeric>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/test_support.h"
#include "testing/update/update_test_support.h"

namespace framora::update {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using framora::testing::read_file;
using framora::testing::TempDir;
using testing::base64;
using testing::HttpsServer;
using testing::make_installation;
using testing::program_entries;
using testing::run_program;
using testing::sign;
using testing::SignatureKind;
using testing::tree_of;
using Kind = DownloadEvent::Kind;

constexpr const char* kManifestPath = "/software-support/framora_updater.json";

// A manifest in the "platforms" form with one entry for this system.
std::string manifest(const std::string& version, const std::string& url,
                     const std::string& signature) {
  Json entry = {{"url", url}, {"signature", signature}};
  return Json{{"version", version},
              {"notes", "Faster scenes."},
              {"pub_date", "2025-03-01T12:00:00Z"},
              {"platforms", {{"windows-x86_64", entry}, {current_platform_key(), entry}}}}
      .dump();
}

// The trusted comment that binds a package to `version` on this system.
std::string release_comment(const std::string& version) {
  // Matches the form check_release_named expects: product, version and platform key separated by
  // single spaces.
  return "framora " + version + " " + std::string(current_platform_key());
}

// The tests' server, release key and installation of 1.0.6; downloads go to tmp_.
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    // tmp_ must exist before TMPDIR names it, since the updater creates its download files there.
    fs::create_directory(tmp_);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
    // By the time the body runs, the members below have been initialised in declaration order,
    // dir_ first since tmp_, server_ and key_ use it.
    program_dir_ = make_installation(install_root_, "1.0.6");
  }
  // Only TMPDIR is restored; no_proxy stays set for the rest of the process.
  ~UpdaterTest() override { ::unsetenv("TMPDIR"); }

  UpdaterSettings settings(const std::string& current = "1.0.6") const {
    UpdaterSettings s;
    s.endpoint = server_.url(kManifestPath);
    s.public_key = key_.setting();
    // The updater trusts the server's certificate file instead of the system's.
    s.ca_file = server_.ca_file();
    s.current_version = current;
    s.program_dir = program_dir_;
    s.platform_key = std::string(current_platform_key());
    // One second keeps the stalling download of ADownloadThatStallsOrBreaksOffInstallsNothing
    // short.
    s.stall_timeout = std::chrono::seconds(1);
    return s;
  }

  Updater updater(const std::string& current = "1.0.6") const {
    Result<Updater> made = Updater::create(settings(current));
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(made.ok()) << made.error();
    return std::move(made).value();
  }

  // Puts the package of `version` on the server, signed, and a manifest offering it at
  // `prefix` + its path. Returns the package's size.
  std::size_t publish(const std::string& version, SignatureKind kind = SignatureKind::kPrehashed,
                      const std::string& prefix = "") {
    // The package is an archive of a program that prints its version, so later tests can tell by
    // running it which one was installed.
    const fs::path package = server_.root() / "packages" / ("framora-" + version + ".tar.xz");
    fs::create_directories(package.parent_path());
    testing::write_archive(package, program_entries(version));
    const std::string signature = sign(key_, package, kind, release_comment(version));
    // The prefix goes into the package address only, so check() still fetches the manifest from
    // kManifestPath.
    server_.put(kManifestPath,
                manifest(version, server_.url(prefix + "/packages/" + package.filename().string()),
                         base64(signature)));
    return fs::file_size(package);
  }

  fs::path package_of(const std::string& version) const {
    return server_.root() / "packages" / ("framora-" + version + ".tar.xz");
  }

  std::string current_program_says() const {
    // After an install, current/bin/framora runs the new version, while program_dir_ still runs
    // 1.0.6.
    return run_program(install_root_ / "current/bin/framora");
  }

  TempDir dir_;
  // Declared after dir_ because its initialiser uses it.
  fs::path tmp_ = dir_ / "tmp";
  HttpsServer server_{dir_.path()};
  testing::SigningKey key_ = testing::make_signing_key(dir_.path(), "release");
  fs::path install_root_ = dir_ / "framora";
  fs::path program_dir_;
};

TEST_F(UpdaterTest, OffersOnlyANewerVersion) {
  const struct {
    const char* running;
    const char* offered;
    bool newer;
  } rows[] = {
      {"1.0.6", "1.1.0", true},          {"1.0.9", "1.0.10", true},
      {"1.1.0-beta.2", "1.1.0", true},   {"1.0.6", "1.1.0-rc.1", true},
      {"1.0.6", "1.0.6", false},         {"1.0.6", "1.0.5", false},
      {"1.0.10", "1.0.9", false},        {"1.1.0", "1.1.0-rc.1", false},
      {"1.0.6", "1.0.6+rebuild", false},
  };
  for (const auto& row : rows) {
    // check() itself does not decode or verify the signature, so any Base64 text serves here and
    // no package needs to exist at the address.
    server_.put(kManifestPath, manifest(row.offered, server_.url("/p.tar.xz"), "c2ln"));
    const Result<std::optional<Release>> found = updater(row.running).check();
    ASSERT_TRUE(found.ok()) << row.offered << ": " << found.error();
    // A pre-release of a newer core is offered (1.0.6 to 1.1.0-rc.1), but a running 1.1.0 sees
    // 1.1.0-rc.1 as older, and +rebuild counts as equal.
    EXPECT_EQ(found->has_value(), row.newer) << row.running << " -> " << row.offered;
    if (row.newer) {
      EXPECT_EQ((*found)->version, row.offered);
    }
  }
}

TEST_F(UpdaterTest, CheckFailsOnAManifestItCannotUse) {
  const std::string url = server_.url("/p.tar.xz");
  // 70 KiB of notes push the manifest past kMaxManifestBytes, the 65536 bytes named in the
  // expected error.
  const std::string big = Json{
      {"version", "1.1.0"},
      {"notes", std::string(70 * 1024, 'n')},
      {"url", url},
      {"signature", "c2ln"}}.dump();
  const struct {
    const char* name;
    const char* endpoint;  // Under the server's address.
    std::string text;      // The manifest; none is served when empty.
    const char* error;     // Empty: the check succeeds with 1.1.0.
  } rows[] = {
      {"top-level form", kManifestPath,
       Json{{"version", "1.1.0"}, {"url", url}, {"signature", "c2ln"}}.dump(), ""},
      {"unreadable pub_date", kManifestPath,
       Json{{"version", "1.1.0"}, {"pub_date", "01/03/2025"}, {"url", url}, {"signature", "c2ln"}}
           .dump(),
       "not an RFC 3339 date and time"},
      {"no entry for this system", kManifestPath,
       Json{{"version", "1.1.0"},
            {"platforms", {{"darwin-aarch64", {{"url", url}, {"signature", "c2ln"}}}}}}
           .dump(),
       "no entry for linux-x86_64"},
      {"package over http", kManifestPath, manifest("1.1.0", "http://127.0.0.1/p.tar.xz", "c2ln"),
       "only https addresses are allowed"},
      {"too large", kManifestPath, big, "larger than 65536 bytes"},
      {"too large in chunks", "/chunked/software-support/framora_updater.json", big,
       "larger than 65536 bytes"},
      {"missing", "/software-support/missing.json", "", "HTTP 404"},
      {"redirected to http", "/redirect-http/software-support/framora_updater.json",
       manifest("1.1.0", url, "c2ln"), "not https"},
  };
  for (const auto& row : rows) {
    // An empty text keeps whatever manifest the previous row left; the "missing" row never reads
    // it because its endpoint names another file.
    if (!row.text.empty()) server_.put(kManifestPath, row.text);
    UpdaterSettings s = settings();
    s.endpoint = server_.url(row.endpoint);
    const Result<std::optional<Release>> found = Updater::create(s)->check();
    // An empty error marks the one row expected to succeed, where the package address comes from
    // the top-level fields.
    if (row.error[0] == '\0') {
      ASSERT_TRUE(found.ok()) << row.name << ": " << found.error();
      EXPECT_EQ((*found)->url, url) << row.name;
      continue;
    }
    ASSERT_FALSE(found.ok()) << row.name;
    EXPECT_NE(found.error().find(row.error), std::string::npos)
        << row.name << ": " << found.error();
  }
}

TEST_F(UpdaterTest, RefusesEndpointsThatAreNotHttps) {
  for (const char* endpoint : {"http://127.0.0.1/software-support/framora_updater.json",
                               "ftp://127.0.0.1/software-support/framora_updater.json",
                               "file:///software-support/framora_updater.json",
                               "/software-support/framora_updater.json", "https://"}) {
    UpdaterSettings s = settings();
    // The last endpoint has the https scheme but no host, and is refused like the rest.
    s.endpoint = endpoint;
    const Result<Updater> made = Updater::create(s);
    ASSERT_FALSE(made.ok()) << endpoint;
    EXPECT_NE(made.error().find("only https addresses are allowed"), std::string::npos)
        << made.error();
  }
}

TEST_F(UpdaterTest, ABuildWithoutAServerFailsItsCheckCleanly) {
  const UpdaterSettings built = build_settings("1.0.6", RunMode::kNormal);
  // The build's endpoint has the usual path but, as OnlyAutomationReadsTheOverrides shows, a host
  // under .invalid, so check() fails before any network access.
  EXPECT_TRUE(built.endpoint.ends_with(kManifestPath)) << built.endpoint;
  EXPECT_EQ(built.public_key.size(), 152u);
  const Result<Updater> made = Updater::create(built);
  ASSERT_TRUE(made.ok()) << made.error();  // The built-in key is a minisign key.
  const Result<std::optional<Release>> found = made->check();
  ASSERT_FALSE(found.ok());
  EXPECT_NE(found.error().find("no update server is configured"), std::string::npos)
      << found.error();
}

TEST_F(UpdaterTest, OnlyAutomationReadsTheOverrides) {
  ::setenv(kEndpointVariable, "https://127.0.0.1:1/software-support/framora_updater.json", 1);
  ::setenv(kPublicKeyVariable, key_.setting().c_str(), 1);
  ::setenv(kCaFileVariable, server_.ca_file().c_str(), 1);
  // Both settings are built while the variables are set; only the automation one may take them.
  const UpdaterSettings normal = build_settings("1.0.6", RunMode::kNormal);
  const UpdaterSettings automation = build_settings("1.0.6", RunMode::kAutomation);
  ::unsetenv(kEndpointVariable);
  ::unsetenv(kPublicKeyVariable);
  ::unsetenv(kCaFileVariable);

  EXPECT_NE(normal.endpoint.find(".invalid/"), std::string::npos);
  EXPECT_NE(normal.public_key, key_.setting());
  EXPECT_TRUE(normal.ca_file.empty());
  // Port 1 is never contacted: the test only reads the settings.
  EXPECT_EQ(automation.endpoint, "https://127.0.0.1:1/software-support/framora_updater.json");
  EXPECT_EQ(automation.public_key, key_.setting());
  EXPECT_EQ(automation.ca_file, server_.ca_file());
}

TEST_F(UpdaterTest, DownloadsWithProgressVerifiesAndInstalls) {
  const struct {
    const char* name;
    SignatureKind kind;
    const char* prefix;
    bool length_known;
  } rows[] = {
      {"prehashed, with its length", SignatureKind::kPrehashed, "", true},
      {"legacy, in chunks", SignatureKind::kLegacy, "/chunked", false},
  };
  for (const auto& row : rows) {
    // Each row starts from a fresh 1.0.6 installation, since the previous row installed 1.1.0.
    fs::remove_all(install_root_);
    program_dir_ = make_installation(install_root_, "1.0.6");
    const std::size_t size = publish("1.1.0", row.kind, row.prefix);
    const Updater u = updater();
    const Result<std::optional<Release>> found = u.check();
    ASSERT_TRUE(found.ok() && found->has_value()) << row.name;

    std::vector<DownloadEvent> events;
    const Result<void> installed =
        u.download_and_install(**found, [&](const DownloadEvent& e) { events.push_back(e); });
    ASSERT_TRUE(installed.ok()) << row.name << ": " << installed.error();
    EXPECT_EQ(current_program_says(), "framora 1.1.0\n") << row.name;
    // The old version's folder is left in place and still runs 1.0.6.
    EXPECT_EQ(run_program(program_dir_ / "bin/framora"), "framora 1.0.6\n") << row.name;
    // An empty tmp_ shows that the package's temporary file was deleted after the install.
    EXPECT_TRUE(fs::is_empty(tmp_)) << row.name;

    ASSERT_GE(events.size(), 3u) << row.name;
    EXPECT_EQ(events.front().kind, Kind::kStarted) << row.name;
    // The length is expected only for the row not served under "/chunked"; then kStarted carries
    // the file's size.
    EXPECT_EQ(events.front().content_length,
              row.length_known ? std::optional<std::uint64_t>(size) : std::nullopt)
        << row.name;
    EXPECT_EQ(events.back().kind, Kind::kFinished) << row.name;
    const auto pieces = std::vector<DownloadEvent>(events.begin() + 1, events.end() - 1);
    EXPECT_TRUE(std::all_of(pieces.begin(), pieces.end(),
                            [](const DownloadEvent& e) { return e.kind == Kind::kProgress; }));
    // The progress chunks together must add up to exactly the package's size.
    EXPECT_EQ(std::accumulate(
                  pieces.begin(), pieces.end(), std::uint64_t{0},
                  [](std::uint64_t sum, const DownloadEvent& e) { return sum + e.chunk_length; }),
              size)
        << row.name;
  }
}

TEST_F(UpdaterTest, RefusesPackagesThatDoNotVerifyAndChangesNothing) {
  // A second key, unknown to the updater, made in the same folder.
  const auto other_key = testing::make_signing_key(dir_.path(), "other");
  // Taken once: every row must leave the installation exactly as it began.
  const auto untouched = tree_of(install_root_);
  const struct {
    const char* name;
    std::function<std::string(const fs::path& package)> signature;
    const char* error;
  } rows[] = {
      {"tampered package",
       [&](const fs::path& package) {
         const std::string signature = sign(key_, package, SignatureKind::kPrehashed);
         // Appending after signing changes the contents the signature covers.
         std::ofstream(package, std::ios::app) << "one more byte";
         return signature;
       },
       "does not match its contents"},
      {"signed by another key",
       [&](const fs::path& package) { return sign(other_key, package, SignatureKind::kPrehashed); },
       "signed with another key"},
      {"changed trusted comment",
       [&](const fs::path& package) {
         std::string signature =
             sign(key_, package, SignatureKind::kLegacy, release_comment("1.1.0"));
         // Both texts are thirteen characters, so the signature keeps its layout. The changed
         // comment then fails in minisign verification, before any name check runs.
         signature.replace(signature.find("framora 1.1.0"), 13, "framora 9.9.9");
         return signature;
       },
       "trusted comment does not verify"},
  };
  for (const auto& row : rows) {
    // publish() writes the package and a correctly signed manifest; the lines below replace that
    // manifest with one carrying the row's signature.
    publish("1.1.0");
    const std::string signature = row.signature(package_of("1.1.0"));
    server_.put(kManifestPath, manifest("1.1.0", server_.url("/packages/framora-1.1.0.tar.xz"),
                                        base64(signature)));
    const Updater u = updater();
    const Result<std::optional<Release>> found = u.check();
    ASSERT_TRUE(found.ok() && found->has_value()) << row.name;
    const Result<void> installed = u.download_and_install(**found, {});
    ASSERT_FALSE(installed.ok()) << row.name;
    EXPECT_NE(installed.error().find(row.error), std::string::npos)
        << row.name << ": " << installed.error();
    EXPECT_EQ(tree_of(install_root_), untouched) << row.name;
    // The refused download's file is gone as well.
    EXPECT_TRUE(fs::is_empty(tmp_)) << row.name;
  }
}

TEST_F(UpdaterTest, InstallsOnlyAPackageSignedForTheOfferedVersionAndThisSystem) {
  const std::string platform(current_platform_key());
  // Each comment is signed with the release key, so only check_release_named can refuse it. Extra
  // words after a space pass, while a different version, platform, spacing, suffix or product, or
  // an empty comment, fail.
  const struct {
    std::string comment;  // Signed with the release key for the package offered as 1.2.0.
    bool installed;
  } rows[] = {
      {"framora 1.2.0 " + platform, true},
      {"framora 1.2.0 " + platform + " signed 2025-03-01", true},
      {"framora 1.0.5 " + platform, false},  // An older release passed off as 1.2.0.
      {"framora 1.3.0 " + platform, false},  // Another version than offered.
      {"framora 1.2.0 windows-x86_64", false},
      {"framora 1.2.0 " + platform + "-musl", false},
      {"framora 1.2.0", false},
      {"framora  1.2.0 " + platform, false},
      {"framora 1.2.0+build " + platform, false},
      {"other 1.2.0 " + platform, false},
      {"", false},
  };
  for (const auto& row : rows) {
    // A fresh installation for each row, because the accepted rows install 1.2.0.
    fs::remove_all(install_root_);
    program_dir_ = make_installation(install_root_, "1.0.6");
    const auto untouched = tree_of(install_root_);
    publish("1.2.0");
    // Re-signs the package published above with the row's comment.
    const std::string signature =
        sign(key_, package_of("1.2.0"), SignatureKind::kPrehashed, row.comment);
    server_.put(kManifestPath, manifest("1.2.0", server_.url("/packages/framora-1.2.0.tar.xz"),
                                        base64(signature)));
    const Updater u = updater();
    const Result<std::optional<Release>> found = u.check();
    ASSERT_TRUE(found.ok() && found->has_value()) << row.comment;
    const Result<void> installed = u.download_and_install(**found, {});
    ASSERT_EQ(installed.ok(), row.installed) << row.comment;
    EXPECT_TRUE(fs::is_empty(tmp_)) << row.comment;
    if (row.installed) {
      EXPECT_EQ(current_program_says(), "framora 1.2.0\n") << row.comment;
      continue;
    }
    // Every refusal here comes from check_release_named, whose message quotes the expected words.
    EXPECT_NE(installed.error().find("not as \"framora 1.2.0 " + platform + "\""),
              std::string::npos)
        << row.comment << ": " << installed.error();
    EXPECT_EQ(tree_of(install_root_), untouched) << row.comment;
  }
}

TEST_F(UpdaterTest, NeverDownloadsOrInstallsAVersionNotNewerThanTheRunningOne) {
  const auto untouched = tree_of(install_root_);
  for (const char* offered : {"1.0.6", "1.0.5"}) {
    publish(offered);
    // A release that check() would not offer, handed over anyway.
    Result<Release> release =
        parse_manifest(read_file(server_.root() / (kManifestPath + 1)), current_platform_key());
    ASSERT_TRUE(release.ok()) << release.error();
    std::vector<DownloadEvent> events;
    const Result<void> installed = updater().download_and_install(
        *release, [&](const DownloadEvent& e) { events.push_back(e); });
    ASSERT_FALSE(installed.ok()) << offered;
    EXPECT_NE(installed.error().find("is not newer than the running 1.0.6"), std::string::npos)
        << installed.error();
    // No events at all: the version check fails before any transfer starts.
    EXPECT_TRUE(events.empty()) << offered;
    EXPECT_EQ(tree_of(install_root_), untouched) << offered;
  }
}

TEST_F(UpdaterTest, UnpacksTheFileItVerifiedEvenWhenItsPathIsReplaced) {
  publish("1.1.0");
  const Updater u = updater();
  const Result<std::optional<Release>> found = u.check();
  ASSERT_TRUE(found.ok() && found->has_value());
  // download() alone, so the file can be replaced before install().
  Result<VerifiedPackage> package = u.download(**found, {});
  ASSERT_TRUE(package.ok()) << package.error();

  // Another program, unsigned, put in the verified file's place.
  const fs::path swapped = dir_ / "swapped.tar.xz";
  testing::write_archive(swapped, program_entries("6.6.6"));
  // rename replaces the path's directory entry; the package's open descriptor still refers to the
  // verified file.
  fs::rename(swapped, package->file());

  const Result<void> installed = u.install(std::move(package).value());
  ASSERT_TRUE(installed.ok()) << installed.error();
  // The verified 1.1.0 is installed, not the 6.6.6 now at the path.
  EXPECT_EQ(current_program_says(), "framora 1.1.0\n");
  // discard() removes the path, which now names the swapped file, so tmp_ is empty again.
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(UpdaterTest, ADownloadThatStallsOrBreaksOffInstallsNothing) {
  const auto untouched = tree_of(install_root_);
  // With the one-second stall time-out from settings(), the "/stall" row fails quickly.
  for (const char* prefix : {"/stall", "/close"}) {
    publish("1.1.0", SignatureKind::kPrehashed, prefix);
    const Updater u = updater();
    const Result<std::optional<Release>> found = u.check();
    ASSERT_TRUE(found.ok() && found->has_value()) << prefix;
    std::vector<DownloadEvent> events;
    const Result<void> installed =
        u.download_and_install(**found, [&](const DownloadEvent& e) { events.push_back(e); });
    ASSERT_FALSE(installed.ok()) << prefix;
    EXPECT_NE(installed.error().find("cannot download"), std::string::npos) << installed.error();
    ASSERT_FALSE(events.empty()) << prefix;
    EXPECT_EQ(events.front().kind, Kind::kStarted) << prefix;
    // kStarted was sent, but the broken transfer never reaches kFinished.
    EXPECT_NE(events.back().kind, Kind::kFinished) << prefix;
    EXPECT_EQ(tree_of(install_root_), untouched) << prefix;
    EXPECT_TRUE(fs::is_empty(tmp_)) << prefix;
  }
}

TEST_F(UpdaterTest, ASystemInstallHearsOfUpdatesButLeavesThemToThePackageManager) {
  publish("1.1.0");
  // Removing write permission from the root and versions folders makes the installation one the
  // updater cannot replace.
  fs::permissions(install_root_, fs::perms::owner_write, fs::perm_options::remove);
  fs::permissions(install_root_ / "versions", fs::perms::owner_write, fs::perm_options::remove);
  const auto untouched = tree_of(install_root_);
  // Held to the end of the test, so creating the Updater, check() and download_and_install() all
  // run under it.
  framora::testing::AsOrdinaryUser ordinary_user;
  const Updater u = updater();
  // The kind is decided when the Updater is created, from the folders it finds at that moment.
  EXPECT_EQ(u.installation().kind(), InstallKind::kSystemManaged);
  const Result<std::optional<Release>> found = u.check();
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());

  std::vector<DownloadEvent> events;
  const Result<void> installed =
      u.download_and_install(**found, [&](const DownloadEvent& e) { events.push_back(e); });
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("updates come through the package manager"), std::string::npos)
      << installed.error();
  EXPECT_TRUE(events.empty());  // Refused before downloading anything.
  EXPECT_EQ(tree_of(install_root_), untouched);
}

}  // namespace
}  // namespace framora::update
