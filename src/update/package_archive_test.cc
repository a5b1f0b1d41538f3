/*
 * Tests unpack_package on archives built by the test support's writer. A program folder must come
 * out with its files, links and modes as expected. Each row of a table of entries must make the
 * unpack fail without leaving anything outside the output folder. Input that is not a whole
 * archive must also fail. Every case unpacks into an empty out folder created beforehand, as
 * unpack_package requires.
 */
#include "update/package_archive.h"

#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/test_support.h"
#include "testing/update/update_test_support.h"

namespace framora::update {
namespace {

namespace fs = std::filesystem;
using framora::testing::TempDir;
using testing::ArchiveEntry;
using testing::program_entries;
using testing::tree_of;
using testing::write_archive;
using Type = ArchiveEntry::Type;

mode_t mode_of(const fs::path& path) {
  // lstat reports a link's own mode, and masking with 07777 keeps the setuid, setgid and sticky
  // bits, so a restored 06777 would show.
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(PackageArchiveTest, UnpacksAProgramFolderWithSafeModes) {
  TempDir dir;
  std::vector<ArchiveEntry> entries = program_entries("1.1.0");
  // Mode 06777 has executable bits, so it must come out as plain 0755 with the special bits
  // cleared.
  entries.push_back({Type::kFile, "bin/setuid-tool", "x", 06777});
  // Joins the program file, so the check below expects two links to it.
  entries.push_back({Type::kHardlink, "bin/framora-again", "./bin/framora", 0});
  // From share/framora/bin, three steps up reach the folder's root, so this relative link stays
  // inside.
  entries.push_back({Type::kSymlink, "share/framora/bin/ffmpeg", "../../../bin/framora", 0777});
  write_archive(dir / "package.tar.xz", entries);
  fs::create_directory(dir / "out");

  const Result<void> unpacked = unpack_package(dir / "package.tar.xz", dir / "out");
  ASSERT_TRUE(unpacked.ok()) << unpacked.error();
  EXPECT_EQ(testing::run_program(dir / "out/bin/framora"), "framora 1.1.0\n");
  EXPECT_EQ(fs::read_symlink(dir / "out/lib/libhelper.so.1"), "libhelper.so.1.0");
  EXPECT_EQ(mode_of(dir / "out/bin/framora"), 0755u);
  EXPECT_EQ(mode_of(dir / "out/bin/setuid-tool"), 0755u);
  EXPECT_EQ(mode_of(dir / "out/share/framora/bin/models/model.param"), 0644u);
  EXPECT_EQ(fs::hard_link_count(dir / "out/bin/framora"), 2u);
}

TEST(PackageArchiveTest, RefusesEntriesThatLeaveTheFolder) {
  const struct {
    const char* name;
    std::vector<ArchiveEntry> entries;
  } rows[] = {
      {"absolute name", {{Type::kFile, "/tmp/framora-evil", "x", 0644}}},
      {"dot-dot name", {{Type::kFile, "bin/../../evil", "x", 0644}}},
      {"dot-dot at the start", {{Type::kFile, "../evil", "x", 0644}}},
      {"absolute link", {{Type::kSymlink, "bin/sh", "/bin/sh", 0777}}},
      {"link upwards", {{Type::kSymlink, "bin/up", "../../outside", 0777}}},
      {"link chain upwards",
       {{Type::kDirectory, "a/b/", "", 0755},
        {Type::kSymlink, "a/b/top", "../..", 0777},
        {Type::kSymlink, "a/b/escape", "top/../x", 0777}}},
      {"file through a link",
       {{Type::kDirectory, "d/", "", 0755},
        {Type::kSymlink, "link", "d", 0777},
        {Type::kFile, "link/file", "x", 0644}}},
      {"dangling link", {{Type::kSymlink, "bin/nothing", "missing", 0777}}},
      {"hard link outside", {{Type::kHardlink, "bin/passwd", "/etc/passwd", 0}}},
      {"hard link upwards", {{Type::kHardlink, "bin/x", "../x", 0}}},
      {"hard link to no earlier file", {{Type::kHardlink, "bin/x", "bin/later", 0}}},
      {"named pipe", {{Type::kFifo, "bin/pipe", "", 0644}}},
  };
  // Each row gets a fresh folder so one partial unpack cannot affect the next. In the chain row,
  // escape reads lexically as a/b/x, but through top, which resolves to the root, it leads above
  // it; only the check after unpacking catches that.
  for (const auto& row : rows) {
    TempDir dir;
    fs::create_directory(dir / "out");
    write_archive(dir / "package.tar.xz", row.entries);
    const Result<void> unpacked = unpack_package(dir / "package.tar.xz", dir / "out");
    EXPECT_FALSE(unpacked.ok()) << row.name;
    // Beyond failing, the unpack must leave none of the places the rows aim at.
    EXPECT_FALSE(fs::exists(dir / "outside") || fs::exists(dir.path().parent_path() / "evil") ||
                 fs::exists("/tmp/framora-evil") || fs::exists(dir / "d/file"))
        << row.name;
  }
}

TEST(PackageArchiveTest, RefusesWhatIsNotAPackage) {
  TempDir dir;
  fs::create_directory(dir / "out");
  // Plain text is refused when the reader opens it.
  std::ofstream(dir / "text.tar.xz") << "not an archive";
  EXPECT_FALSE(unpack_package(dir / "text.tar.xz", dir / "out").ok());
  // A missing file fails at open.
  EXPECT_FALSE(unpack_package(dir / "missing.tar.xz", dir / "out").ok());
  // Cut short: the archive ends in the middle of a file.
  write_archive(dir / "whole.tar.xz", program_entries("1.1.0"));
  const std::string whole = framora::testing::read_file(dir / "whole.tar.xz");
  // Keeping half of the compressed bytes ends the stream inside the data, so reading fails as a
  // damaged package.
  std::ofstream(dir / "cut.tar.xz", std::ios::binary) << whole.substr(0, whole.size() / 2);
  EXPECT_FALSE(unpack_package(dir / "cut.tar.xz", dir / "out").ok());
  EXPECT_TRUE(tree_of(dir / "missing").empty());
}

}  // namespace
}  // namespace framora::update
