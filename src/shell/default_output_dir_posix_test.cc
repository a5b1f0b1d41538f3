/*
 * Checks on Linux that without a Videos folder the output goes under the home folder and is
 * created, and that without a home folder the base is the temporary folder.
 */
#include <gtest/gtest.h>

#include "shell/default_output_dir.h"
#include "testing/test_support.h"

namespace framora::shell {
namespace {

namespace fs = std::filesystem;

TEST(DefaultOutputDirTest, WithoutAVideosFolderTheHomeFolderAndCreated) {
  testing::TempDir dir;
  EXPECT_EQ(default_output_dir(std::nullopt, dir / "home"), dir / "home" / "extracted_frames");
  EXPECT_TRUE(fs::is_directory(dir / "home" / "extracted_frames"));
  EXPECT_EQ(output_base_without_videos(std::nullopt), fs::temp_directory_path());
}

}  // namespace
}  // namespace framora::shell
