#include <gtest/gtest.h>

#include "shell/default_output_dir.h"

namespace framora::shell {
namespace {

// Without a Videos folder the answer is C:\extracted_frames, whatever the home folder.
TEST(DefaultOutputDirTest, WithoutAVideosFolderTheRootOfDriveC) {
  EXPECT_EQ(output_base_without_videos(std::filesystem::path(L"D:\\Users\\u")),
            std::filesystem::path(L"C:\\"));
  EXPECT_EQ(output_base_without_videos(std::nullopt), std::filesystem::path(L"C:\\"));
}

}  // namespace
}  // namespace framora::shell
