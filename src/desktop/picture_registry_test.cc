/*
 * Tests PictureRegistry against a temporary tree. The fixture makes an allowed run folder
 * "out/clip", with a hidden subfolder, and a sibling "elsewhere" outside it. The tests then check
 * open() on pictures that must be served and on paths that must be refused or reported missing,
 * check output_folder() on folders in and out of the allowed one, and check that a folder allowed
 * before it exists stays refused. Each case table is looped with its path streamed into the
 * failure message, so a failing row names itself.
 */
#include "desktop/picture_registry.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/test_support.h"

namespace framora::desktop {
namespace {

namespace fs = std::filesystem;
using Access = PictureFile::Access;

// The default bytes make 7-byte files; only the first test gives exact content, so that the size
// it checks is known.
void write(const fs::path& path, const std::string& bytes = "picture") {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Opens `path` and closes what it got; answers the access and the content type.
std::pair<Access, std::string> ask(const PictureRegistry& registry, const fs::path& path) {
  // `file` ends at the return, so its descriptor is closed before the next case opens another.
  PictureFile file = registry.open(path);
  return {file.status, file.content_type};
}

class PictureRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both folders must exist before allow_folder(), which drops a folder that canonical() cannot
    // resolve.
    fs::create_directories(output_ / ".temp_raw_1x");
    fs::create_directories(elsewhere_);
    registry_.allow_folder(output_);
  }

  // temp_ is declared first so that the initializers of output_ and elsewhere_ below can use it.
  framora::testing::TempDir temp_;
  fs::path output_ = temp_ / "out" / "clip";
  fs::path elsewhere_ = temp_ / "elsewhere";
  PictureRegistry registry_;
};

TEST_F(PictureRegistryTest, ServesPicturesInsideAllowedFolders) {
  // "jpeg bytes" is 10 bytes, which the size and read checks below expect.
  write(output_ / "scene_001_00-00-00.07.jpg", "jpeg bytes");
  // The upper-case extension passes because may_show() lowers it before the lookup.
  write(output_ / "scene_002_00-00-01.00.PNG");
  write(output_ / ".temp_raw_1x" / "scene_001_00-00-00.07.webp");

  PictureFile file = registry_.open(output_ / "scene_001_00-00-00.07.jpg");
  ASSERT_EQ(file.status, Access::kOk);
  EXPECT_EQ(file.content_type, "image/jpeg");
  EXPECT_EQ(file.size, 10);
  // The buffer is larger than the file, so a read of exactly 10 shows the descriptor starts at
  // offset 0 and holds the whole file.
  char bytes[16] = {};
  EXPECT_EQ(::read(file.fd.get(), bytes, sizeof(bytes)), 10);

  EXPECT_EQ(ask(registry_, output_ / "scene_002_00-00-01.00.PNG"),
            std::make_pair(Access::kOk, std::string("image/png")));
  EXPECT_EQ(ask(registry_, output_ / ".temp_raw_1x" / "scene_001_00-00-00.07.webp"),
            std::make_pair(Access::kOk, std::string("image/webp")));
}

TEST_F(PictureRegistryTest, RefusesEverythingElse) {
  write(elsewhere_ / "secret.jpg");
  // "clip_other" shares the text prefix "clip"; is_within() compares whole path elements, so it is
  // refused.
  fs::create_directories(temp_ / "out" / "clip_other");
  write(temp_ / "out" / "clip_other" / "scene.jpg");
  write(output_ / "notes.txt");
  write(output_ / "no_extension");
  fs::create_directories(output_ / "folder.jpg");
  // weakly_canonical() resolves this link to elsewhere/secret.jpg, outside the allowed folder.
  fs::create_symlink(elsewhere_ / "secret.jpg", output_ / "link.jpg");
  // O_NONBLOCK lets open() return on a FIFO with no writer; fstat() then shows it is no regular
  // file.
  ASSERT_EQ(::mkfifo((output_ / "pipe.jpg").c_str(), 0600), 0);

  const struct {
    fs::path path;
    Access expected;
  } cases[] = {
      {elsewhere_ / "secret.jpg", Access::kForbidden},  // Not a run's folder.
      {output_ / ".." / ".." / "elsewhere" / "secret.jpg", Access::kForbidden},
      {temp_ / "out" / "clip_other" / "scene.jpg", Access::kForbidden},  // Same prefix.
      {output_ / "link.jpg", Access::kForbidden},                        // Leads out of the folder.
      {output_ / "notes.txt", Access::kForbidden},                       // Not a picture type.
      {output_ / "no_extension", Access::kForbidden},
      {output_ / "folder.jpg", Access::kForbidden},  // Not a regular file.
      {output_ / "pipe.jpg", Access::kForbidden},
      {output_, Access::kForbidden},  // The folder itself.
      {"relative/scene.jpg", Access::kForbidden},
      {output_ / "missing.jpg", Access::kNotFound},
      {elsewhere_ / "missing.jpg", Access::kForbidden},  // Says nothing of outside.
  };
  // missing.jpg under elsewhere_ is refused by may_show() before any open, so kNotFound is only
  // given inside allowed folders.
  for (const auto& c : cases) {
    EXPECT_EQ(ask(registry_, c.path).first, c.expected) << c.path;
  }
}

// "/" and temp_/"out" hold the allowed folder but are not below it, so is_within() refuses them.
TEST_F(PictureRegistryTest, KnowsItsFoldersAndTheFoldersInsideThem) {
  fs::create_directories(temp_ / "out" / "clip_other");
  fs::create_symlink(elsewhere_, output_ / "link");
  const struct {
    fs::path folder;
    std::optional<fs::path> expected;
  } cases[] = {
      {output_, fs::canonical(output_)},
      {output_ / ".temp_raw_1x", fs::canonical(output_ / ".temp_raw_1x")},
      {output_ / ".temp_raw_1x" / "..", fs::canonical(output_)},
      {output_ / "link", std::nullopt},  // Leads out of the folder.
      {output_ / ".." / "clip_other", std::nullopt},
      {temp_ / "out", std::nullopt},  // The folder above a run's.
      {elsewhere_, std::nullopt},
      {"/", std::nullopt},
      {output_ / "missing", std::nullopt},
      {"relative", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(registry_.output_folder(c.folder), c.expected) << c.folder;
  }
}

// allow_folder() drops a path that does not exist when it is called, so making the folder
// afterwards allows nothing.
TEST_F(PictureRegistryTest, IgnoresFoldersThatDoNotExist) {
  PictureRegistry registry;
  registry.allow_folder(temp_ / "never_made");
  fs::create_directories(temp_ / "never_made");
  write(temp_ / "never_made" / "a.jpg");
  EXPECT_EQ(ask(registry, temp_ / "never_made" / "a.jpg").first, Access::kForbidden);
}

}  // namespace
}  // namespace framora::desktop
