/*
 * Tests scene file names against a table of frames at 15 fps, folder creation for scales 0 to 4,
 * reuse of existing folders with their files, and error texts that name the failing folder in the
 * run's language.
 */
#include "output/output_folders.h"

#include <fstream>

#include <gtest/gtest.h>

#include "messages/message_catalogue.h"
#include "testing/test_support.h"

namespace framora::output {
namespace {

namespace fs = std::filesystem;

TEST(SceneFileNameTest, Table) {
  struct Row {
    std::uint32_t scene_index;
    std::uint64_t frame_number;
    const char* extension;
    const char* expected;
  };
  const Row rows[] = {
      {1, 1, "jpg", "scene_001_00-00-00.07.jpg"},
      {2, 1133, "png", "scene_002_00-01-15.53.png"},
      {3, 900, "webp", "scene_003_00-01-00.00.webp"},
      {12, 54933, "jpg", "scene_012_01-01-02.20.jpg"},
      {1000, 112507, "jpg", "scene_1000_02-05-00.47.jpg"},
      {4, 899, "jpg", "scene_004_00-00-59.93.jpg"},
      // Hours widen past two digits.
      {5, 15 * 3600 * 100 + 15, "jpg", "scene_005_100-00-01.00.jpg"},
  };
  for (const auto& row : rows) {
    // Frame numbers at 15 fps; for example 54933 / 15 is 3662.2 s, which is 1 hour, 1 minute and
    // 2.20 seconds.
    const double t = static_cast<double>(row.frame_number) / 15.0;
    EXPECT_EQ(scene_file_name(row.scene_index, t, row.extension), row.expected)
        << "frame " << row.frame_number;
  }
}

TEST(OutputFoldersTest, CreatesFinalDirAndRawDirOnlyAboveScaleOne) {
  testing::TempDir tmp;
  for (std::uint32_t scale : {0u, 1u, 2u, 4u}) {
    SCOPED_TRACE(scale);
    // A separate base for each scale, under a missing "deeper" parent, so prepare has to create
    // parents too.
    const fs::path base = tmp / ("base" + std::to_string(scale)) / "deeper";
    // The video name has a space and is used as a single path component.
    auto folders = OutputFolders::prepare(base, "my clip", scale, "en");
    ASSERT_TRUE(folders.ok()) << folders.error();
    EXPECT_EQ(folders->final_dir, base / "my clip");
    EXPECT_TRUE(fs::is_directory(folders->final_dir));
    const fs::path raw = base / "my clip" / ".temp_raw_1x";
    if (scale > 1) {
      ASSERT_TRUE(folders->raw_dir.has_value());
      EXPECT_EQ(*folders->raw_dir, raw);
      EXPECT_EQ(folders->write_dir(), raw);
      EXPECT_TRUE(fs::is_directory(raw));
    } else {
      EXPECT_FALSE(folders->raw_dir.has_value());
      EXPECT_EQ(folders->write_dir(), folders->final_dir);
      // At scale 0 or 1 no .temp_raw_1x folder is created at all.
      EXPECT_FALSE(fs::exists(raw));
    }
  }
}

TEST(OutputFoldersTest, ReusesExistingFoldersAndKeepsTheirFiles) {
  testing::TempDir tmp;
  fs::create_directories(tmp / "clip" / ".temp_raw_1x");
  std::ofstream(tmp / "clip" / "old.jpg") << "x";
  // Both folders already exist; prepare succeeds at scale 3 and leaves the earlier file where it
  // was.
  auto folders = OutputFolders::prepare(tmp.path(), "clip", 3, "zh");
  ASSERT_TRUE(folders.ok()) << folders.error();
  EXPECT_TRUE(fs::exists(tmp / "clip" / "old.jpg"));
}

TEST(OutputFoldersTest, FailuresNameTheFolderKindInTheRunLanguage) {
  testing::TempDir tmp;
  std::ofstream(tmp / "file") << "x";
  // final_dir under a plain file.
  auto under_file = OutputFolders::prepare(tmp / "file", "clip", 1, "en");
  ASSERT_FALSE(under_file.ok());
  // The English text of the output folder failure, then ": " and the system's message.
  EXPECT_EQ(under_file.error(), "Failed to create output directory: Not a directory");

  // final_dir fine, raw_dir blocked by a plain file of its name: final_dir stays.
  fs::create_directories(tmp / "clip");
  // A regular file named .temp_raw_1x stands where raw_dir must go, so only the second folder
  // fails.
  std::ofstream(tmp / "clip" / ".temp_raw_1x") << "x";
  auto raw_blocked = OutputFolders::prepare(tmp.path(), "clip", 2, "zh");
  ASSERT_FALSE(raw_blocked.ok());
  // The Chinese text of the temporary folder failure comes first, followed by ": ".
  EXPECT_TRUE(raw_blocked.error().starts_with(
      messages::translate(messages::kCreateTempDirFailed, "zh") + ": "))
      << raw_blocked.error();
  // final_dir, created before raw_dir failed, is not removed.
  EXPECT_TRUE(fs::is_directory(tmp / "clip"));
}

}  // namespace
}  // namespace framora::output
