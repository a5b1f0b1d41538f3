/*
 * Tests for writing, reading and checking picture files. A write replaces an older file at the
 * same name and leaves no other entry in the folder. A write into a missing or read-only folder
 * fails with the system's message and leaves the folder as it was. is_whole_image_file tells a
 * complete file of each format from one cut two bytes short, an empty file or one that is not
 * there.
 */
#include "output/image_file.h"

#include <fstream>

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace framora::output {
namespace {

namespace fs = std::filesystem;
using framora::testing::TempDir;

// The file names, not full paths, of the entries of `dir`, in the iterator's order; each
// comparison below expects a single name, so that order never matters.
std::vector<fs::path> entries(const fs::path& dir) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

TEST(ImageFileTest, ReplacesAnExistingFile) {
  TempDir dir;
  const fs::path path = dir / "scene_001_00-00-00.07.png";
  // Any leftover of this text in the new file would spoil the decode and the pixel comparison
  // below.
  std::ofstream(path) << "an older, longer file that is not a picture at all";
  const RgbImage picture{5, 4, std::vector<std::uint8_t>(5 * 4 * 3, 0x42)};
  ASSERT_TRUE(write_image_file(path, ImageKind::kPng, picture.pixels, 5, 4).ok());
  auto decoded = read_image_file(path);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->pixels, picture.pixels);
  // Only the target name remains, so nothing the write makes on the way is left beside it.
  EXPECT_EQ(entries(dir.path()), std::vector<fs::path>{path.filename()});
}

TEST(ImageFileTest, FailsInAReadOnlyFolderAndLeavesNothing) {
  TempDir dir;
  const RgbImage picture{8, 8, std::vector<std::uint8_t>(8 * 8 * 3, 0x42)};
  // The parent folder does not exist, and the write reports the system's text for that instead of
  // creating it.
  EXPECT_EQ(
      write_image_file(dir / "missing" / "a.png", ImageKind::kPng, picture.pixels, 8, 8).error(),
      "No such file or directory");
  const fs::path folder = dir / "raw";
  fs::create_directory(folder);
  // Written while the folder is still writable; the read-only writes below must leave this file in
  // place.
  ASSERT_TRUE(write_image_file(folder / "kept.jpg", ImageKind::kJpeg, picture.pixels, 8, 8).ok());
  {
    testing::ReadOnlyFolder read_only(folder);
    // When the folder cannot be made read-only here, the test is skipped rather than passing
    // without checking anything.
    if (!read_only.skip_reason().empty()) GTEST_SKIP() << read_only.skip_reason();
    for (ImageKind kind : {ImageKind::kJpeg, ImageKind::kPng, ImageKind::kWebp}) {
      // The kind is passed on its own, so the ".jpg" name is tried with every encoder.
      auto written = write_image_file(folder / "new.jpg", kind, picture.pixels, 8, 8);
      ASSERT_FALSE(written.ok());
      EXPECT_EQ(written.error(), "Permission denied");
      // Replacing a file needs the folder too.
      EXPECT_FALSE(write_image_file(folder / "kept.jpg", kind, picture.pixels, 8, 8).ok());
    }
  }
  // Once the read-only scope ends, only kept.jpg is there: no new.jpg and no leftover from the
  // refused writes.
  EXPECT_EQ(entries(folder), std::vector<fs::path>{"kept.jpg"});
}

TEST(ImageFileTest, TellsAWholeFileFromOneCutShort) {
  TempDir dir;
  const std::vector<std::uint8_t> pixels(32 * 16 * 3, 0x80);
  for (const char* extension : {"jpg", "png", "webp"}) {
    SCOPED_TRACE(extension);
    const fs::path whole = dir / (std::string("whole.") + extension);
    ASSERT_TRUE(write_image_file(whole, image_kind(extension), pixels, 32, 16).ok());
    EXPECT_TRUE(is_whole_image_file(whole));
    // Two bytes short: a lenient decoder may still read it, but it did not end as it should.
    std::string bytes = framora::testing::read_file(whole);
    const fs::path cut = dir / (std::string("cut.") + extension);
    // Binary mode, so the cut copy is byte for byte the first size − 2 bytes of the whole file.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 2);
    EXPECT_FALSE(is_whole_image_file(cut));
  }
  std::ofstream(dir / "empty.jpg");
  // A zero-byte file with a picture extension is never whole, and neither is a file that does not
  // exist.
  EXPECT_FALSE(is_whole_image_file(dir / "empty.jpg"));
  EXPECT_FALSE(is_whole_image_file(dir / "missing.png"));
}

}  // namespace
}  // namespace framora::output
