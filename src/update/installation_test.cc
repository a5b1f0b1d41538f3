/*
 * Tests Installation against a real self-updating layout built in a temporary folder: the fixture
 * makes `<root>/current -> versions/1.0.6` and writes a 1.1.0 package beside it, and each test
 * locates the installation from some program folder, installs or unpacks packages, then checks
 * what `current` points to, what the programs print when run, and whole directory trees before and
 * after. Several tests simulate a restart by locating again from the new version's folder. The
 * last test needs AsOrdinaryUser so that a folder without write permission is really unwritable.
 */
#include "update/installation.h"

#include <csignal>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/subprocess.h"
#include "testing/test_support.h"
#include "testing/update/update_test_support.h"

namespace framora::update {
namespace {

namespace fs = std::filesystem;
using framora::testing::TempDir;
using testing::ArchiveEntry;
using testing::make_installation;
using testing::OpenPackage;
using testing::program_entries;
using testing::run_program;
using testing::tree_of;
using testing::write_archive;

// Only called with literals that parse, so the result is dereferenced without a check.
SemanticVersion version(const char* text) { return *SemanticVersion::parse(text); }

class InstallationTest : public ::testing::Test {
 protected:
  // make_installation returns the 1.0.6 version folder, `<root>/versions/1.0.6`; later tests rely
  // on this when they expect it to vanish once 1.0.6 is neither current nor running.
  InstallationTest() {
    program_dir_ = make_installation(root_, "1.0.6");
    write_archive(package_, program_entries("1.1.0"));
  }

  // Returns the link's own relative text, such as "versions/1.0.6", not a resolved path, so
  // expectations compare against that form.
  fs::path current_target() const { return fs::read_symlink(root_ / "current"); }
  // Runs through the link, so it reaches whichever version `current` names at the moment of the
  // call.
  std::string current_program_says() const { return run_program(root_ / "current/bin/framora"); }

  TempDir dir_;
  // Members initialise in declaration order, so `dir_` exists before `root_` and `package_` are
  // built from it.
  fs::path root_ = dir_ / "framora";
  fs::path program_dir_;
  fs::path package_ = dir_ / "framora-1.1.0.tar.xz";
};

TEST_F(InstallationTest, TellsHowTheProgramIsInstalled) {
  // Three writable layouts that are not self-updating: a bare build folder, `versions/` with no
  // `current`, and a `current` that is a real directory rather than a link.
  fs::create_directories(dir_ / "build");
  fs::create_directories(dir_ / "unlinked/versions/1.0.6");
  fs::create_directories(dir_ / "plain-current/versions/1.0.6");
  fs::create_directories(dir_ / "plain-current/current");
  const struct {
    fs::path program_dir;
    InstallKind kind;
  } rows[] = {
      {program_dir_, InstallKind::kSelfUpdating},
      {root_ / "current", InstallKind::kSelfUpdating},  // Reached through the link.
      {"/usr", InstallKind::kSystemManaged},
      {"/usr/lib/framora", InstallKind::kSystemManaged},
      {"/usr/local/framora/versions/1.0.6", InstallKind::kSystemManaged},
      {dir_ / "build", InstallKind::kOtherLayout},
      {dir_ / "unlinked/versions/1.0.6", InstallKind::kOtherLayout},
      {dir_ / "plain-current/versions/1.0.6", InstallKind::kOtherLayout},
  };
  for (const auto& row : rows) {
    const Installation installation = Installation::locate(row.program_dir);
    EXPECT_EQ(installation.kind(), row.kind) << row.program_dir;
    // check_installable() must agree with kind(): it succeeds only for kSelfUpdating.
    EXPECT_EQ(installation.check_installable().ok(), row.kind == InstallKind::kSelfUpdating)
        << row.program_dir;
  }
  // root() comes back canonical, so the expectation canonicalises too; comparing with the raw
  // temporary path could differ where it passes through a link.
  EXPECT_EQ(Installation::locate(program_dir_).root(), fs::canonical(root_));
}

TEST_F(InstallationTest, SwapsInTheNewVersionAndLeavesTheRunningOneWhole) {
  // Snapshot of the running version's folder, compared after the install to prove nothing in it
  // was written.
  const auto before = tree_of(program_dir_);
  const Installation installation = Installation::locate(program_dir_);
  // The OpenPackage temporary lives until the end of the full expression, so its descriptor stays
  // open for the whole install.
  const Result<void> installed = installation.install(OpenPackage(package_).fd(), version("1.1.0"));
  ASSERT_TRUE(installed.ok()) << installed.error();

  EXPECT_EQ(current_target(), "versions/1.1.0");
  EXPECT_EQ(current_program_says(), "framora 1.1.0\n");
  // A fresh 1.1.0 installation serves as the reference; the unpacked version must match it file
  // for file.
  make_installation(dir_ / "reference", "1.1.0");
  EXPECT_EQ(tree_of(root_ / "versions/1.1.0"), tree_of(dir_ / "reference/versions/1.1.0"));
  EXPECT_EQ(fs::read_symlink(root_ / "current/lib/libhelper.so.1"), "libhelper.so.1.0");
  // The running version is untouched and still runs.
  EXPECT_EQ(tree_of(program_dir_), before);
  EXPECT_EQ(run_program(program_dir_ / "bin/framora"), "framora 1.0.6\n");
  // Only the file name of the running executable is used; its folder is replaced by the canonical
  // `<root>/current/bin`.
  EXPECT_EQ(installation.program_to_start("/anything/bin/framora"),
            fs::canonical(root_) / "current/bin/framora");
}

TEST_F(InstallationTest, AnInstallInterruptedBeforeTheSwapLeavesTheOldProgram) {
  // A process that dies between unpacking and swapping: nothing of it runs afterwards.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto staged =
        Installation::locate(program_dir_).unpack(OpenPackage(package_).fd(), version("1.1.0"));
    ::raise(staged.ok() ? SIGKILL : SIGTERM);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the unpack failed";

  // The staged folder stays on disk, but `current` is unchanged, so nothing of 1.1.0 runs.
  EXPECT_TRUE(fs::is_directory(root_ / "versions/1.1.0"));
  EXPECT_EQ(current_target(), "versions/1.0.6");
  EXPECT_EQ(current_program_says(), "framora 1.0.6\n");

  // One more stopped in the middle of unpacking; the next install clears both away.
  fs::create_directories(root_ / "versions/.partial-1.1.0-0123456789ab/bin");
  const Result<void> installed =
      Installation::locate(program_dir_).install(OpenPackage(package_).fd(), version("1.1.0"));
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(current_program_says(), "framora 1.1.0\n");
  EXPECT_FALSE(fs::exists(root_ / "versions/.partial-1.1.0-0123456789ab"));
}

TEST_F(InstallationTest, APackageThatCannotBeInstalledChangesNothing) {
  using Type = ArchiveEntry::Type;
  const struct {
    const char* name;
    std::vector<ArchiveEntry> entries;
  } rows[] = {
      {"no program", {{Type::kFile, "bin/framora-cli", "#!/bin/sh\n", 0755}}},
      {"program not executable", {{Type::kFile, "bin/framora", "#!/bin/sh\n", 0644}}},
      {"program is a link",
       {{Type::kFile, "bin/real", "#!/bin/sh\n", 0755},
        {Type::kSymlink, "bin/framora", "real", 0777}}},
      {"unsafe entry",
       {{Type::kFile, "bin/framora", "#!/bin/sh\n", 0755},
        {Type::kSymlink, "bin/out", "../../..", 0777}}},
  };
  // One snapshot for all rows: each failed install must leave `versions/` exactly as it was, with
  // no half-unpacked folder.
  const auto before = tree_of(root_ / "versions");
  for (const auto& row : rows) {
    write_archive(dir_ / "bad.tar.xz", row.entries);
    const Result<void> installed =
        Installation::locate(program_dir_)
            .install(OpenPackage(dir_ / "bad.tar.xz").fd(), version("1.1.0"));
    EXPECT_FALSE(installed.ok()) << row.name;
    EXPECT_EQ(tree_of(root_ / "versions"), before) << row.name;
    EXPECT_EQ(current_target(), "versions/1.0.6") << row.name;
  }
}

TEST_F(InstallationTest, KeepsOnlyTheCurrentAndTheRunningVersion) {
  ASSERT_TRUE(Installation::locate(program_dir_)
                  .install(OpenPackage(package_).fd(), version("1.1.0"))
                  .ok());
  // Restarted into 1.1.0, which installs 1.2.0: 1.0.6 is no longer needed.
  write_archive(dir_ / "framora-1.2.0.tar.xz", program_entries("1.2.0"));
  // Locating from versions/1.1.0 stands for the restarted program. Leftovers are removed before
  // unpacking, while 1.1.0 is still current, so 1.1.0 survives and 1.0.6, which no process runs,
  // is removed.
  const Installation restarted = Installation::locate(root_ / "versions/1.1.0");
  const Result<void> installed =
      restarted.install(OpenPackage(dir_ / "framora-1.2.0.tar.xz").fd(), version("1.2.0"));
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(current_program_says(), "framora 1.2.0\n");
  EXPECT_FALSE(fs::exists(root_ / "versions/1.0.6"));
  EXPECT_EQ(run_program(root_ / "versions/1.1.0/bin/framora"), "framora 1.1.0\n");

  // Offered again before a restart: the current version stays as it is.
  const auto installed_tree = tree_of(root_ / "versions");
  // 1.2.0 is already current, so install() succeeds without touching the disk.
  EXPECT_TRUE(
      restarted.install(OpenPackage(dir_ / "framora-1.2.0.tar.xz").fd(), version("1.2.0")).ok());
  EXPECT_EQ(tree_of(root_ / "versions"), installed_tree);
  // Nor by an older version, such as the running one's, whose folder stays as it is.
  write_archive(dir_ / "framora-1.1.0-again.tar.xz", program_entries("1.1.0-again"));
  const Result<void> running =
      restarted.install(OpenPackage(dir_ / "framora-1.1.0-again.tar.xz").fd(), version("1.1.0"));
  ASSERT_FALSE(running.ok());
  EXPECT_NE(running.error().find("older than the installed 1.2.0"), std::string::npos)
      << running.error();
  EXPECT_EQ(tree_of(root_ / "versions"), installed_tree);
  EXPECT_EQ(run_program(root_ / "versions/1.1.0/bin/framora"), "framora 1.1.0\n");
}

TEST_F(InstallationTest, KeepsAVersionThatAnotherProgramRunsUntilItEnds) {
  // A second window of an older version, 1.0.5, runs (a real executable, as /proc sees it).
  const fs::path older = root_ / "versions/1.0.5";
  fs::create_directories(older / "bin");
  // A copied real executable makes the kernel report `/proc/<pid>/exe` inside versions/1.0.5,
  // which is how the installer detects the version is in use.
  fs::copy_file("/bin/sleep", older / "bin/framora");
  auto running = platform::PipedChild::start(older / "bin/framora", {"60"});
  ASSERT_TRUE(running.ok()) << running.error();
  // Waits for the exe link because just after the child starts it may still show the parent's
  // executable, before exec.
  ASSERT_TRUE(framora::testing::wait_until([&] {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(running->pid()) + "/exe", error) ==
           fs::canonical(older / "bin/framora");
  }));

  const Installation installation = Installation::locate(program_dir_);
  ASSERT_TRUE(installation.install(OpenPackage(package_).fd(), version("1.1.0")).ok());
  // 1.0.5 is neither current nor the locating version, so only its running process keeps it.
  EXPECT_TRUE(fs::exists(older / "bin/framora"));

  // Once it has ended, the next install clears it away; nothing stale keeps it.
  running->kill_and_wait();
  write_archive(dir_ / "framora-1.2.0.tar.xz", program_entries("1.2.0"));
  const Result<void> installed =
      installation.install(OpenPackage(dir_ / "framora-1.2.0.tar.xz").fd(), version("1.2.0"));
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_FALSE(fs::exists(older));
  EXPECT_EQ(current_program_says(), "framora 1.2.0\n");
}

TEST_F(InstallationTest, CarriesTheUsersUpscalerAndModelsIntoEachNewVersion) {
  // Put where README said to: beside the program, and among the package's own models; one
  // model is a link to a file elsewhere.
  std::ofstream(program_dir_ / "bin/realesrgan-ncnn-vulkan") << "#!/bin/sh\necho upscaler\n";
  fs::permissions(program_dir_ / "bin/realesrgan-ncnn-vulkan", fs::perms(0755));
  const fs::path models = program_dir_ / "share/framora/bin/models";
  std::ofstream(models / "realesr-animevideov3-x2.bin") << "weights";
  std::ofstream(dir_ / "x4.bin") << "x4 weights";
  fs::create_symlink(dir_ / "x4.bin", models / "realesr-animevideov3-x4.bin");
  // Kept paths are relative to a version's folder, and one of them is a whole directory.
  const std::vector<fs::path> kept = {"bin/realesrgan-ncnn-vulkan", "share/framora/bin/models"};

  ASSERT_TRUE(Installation::locate(program_dir_, kept)
                  .install(OpenPackage(package_).fd(), version("1.1.0"))
                  .ok());
  // Restarted into 1.1.0, which installs 1.2.0 and so removes 1.0.6.
  write_archive(dir_ / "framora-1.2.0.tar.xz", program_entries("1.2.0"));
  const Result<void> installed =
      Installation::locate(root_ / "versions/1.1.0", kept)
          .install(OpenPackage(dir_ / "framora-1.2.0.tar.xz").fd(), version("1.2.0"));
  ASSERT_TRUE(installed.ok()) << installed.error();
  ASSERT_FALSE(fs::exists(program_dir_));

  const fs::path now = root_ / "current";
  EXPECT_EQ(run_program(now / "bin/realesrgan-ncnn-vulkan"), "upscaler\n");
  EXPECT_EQ(
      framora::testing::read_file(now / "share/framora/bin/models/realesr-animevideov3-x2.bin"),
      "weights");
  // A kept link is carried as a link, keeping its absolute target outside the installation.
  EXPECT_EQ(fs::read_symlink(now / "share/framora/bin/models/realesr-animevideov3-x4.bin"),
            dir_ / "x4.bin");
  // What the package brings is the package's.
  EXPECT_EQ(framora::testing::read_file(now / "share/framora/bin/models/model.param"),
            "model 1.2.0");
  EXPECT_EQ(current_program_says(), "framora 1.2.0\n");
}

TEST_F(InstallationTest, OneInstallAtATime) {
  const Installation installation = Installation::locate(program_dir_);
  // While `first` exists it holds the installation's lock, so the install on the next line must
  // fail.
  Result<StagedVersion> first = installation.unpack(OpenPackage(package_).fd(), version("1.1.0"));
  ASSERT_TRUE(first.ok()) << first.error();
  const Result<void> second = installation.install(OpenPackage(package_).fd(), version("1.1.0"));
  ASSERT_FALSE(second.ok());
  EXPECT_NE(second.error().find("another update"), std::string::npos) << second.error();
  // Moving the staged version into activate() releases the lock once activation finishes.
  ASSERT_TRUE(installation.activate(std::move(first).value()).ok());
  EXPECT_EQ(current_program_says(), "framora 1.1.0\n");
}

TEST_F(InstallationTest, AProgramTheUserCannotReplaceRefersToThePackageManager) {
  // Without write permission on the root and `versions/`, locate() must report kSystemManaged even
  // though the path is not under /usr.
  fs::permissions(root_, fs::perms::owner_write, fs::perm_options::remove);
  fs::permissions(root_ / "versions", fs::perms::owner_write, fs::perm_options::remove);
  const auto before = tree_of(root_);
  framora::testing::AsOrdinaryUser ordinary_user;
  const Installation installation = Installation::locate(program_dir_);
  EXPECT_EQ(installation.kind(), InstallKind::kSystemManaged);
  const Result<void> installed = installation.install(OpenPackage(package_).fd(), version("1.1.0"));
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("updates come through the package manager"), std::string::npos)
      << installed.error();
  // The failed install must not remove leftovers or write anything under the root.
  EXPECT_EQ(tree_of(root_), before);
  // For an installation that is not self-updating, program_to_start() returns its argument
  // unchanged.
  EXPECT_EQ(installation.program_to_start("/x/bin/framora"), "/x/bin/framora");
}

}  // namespace
}  // namespace framora::update
