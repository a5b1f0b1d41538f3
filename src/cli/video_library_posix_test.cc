// A link to a folder, which only the POSIX build makes: MinGW's std::filesystem has no symbolic
// links (it fails with "Function not implemented").
#include "cli/video_library.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace framora::cli {
namespace {

namespace fs = std::filesystem;

TEST(VideoLibraryTest, LeavesLinksToFoldersAlone) {
  testing::TempDir tmp;
  testing::touch(tmp / "lib" / "a.mp4");
  testing::touch(tmp / "elsewhere" / "linked.mp4");
  // And one to the folder itself, which a walk that followed links would go round in.
  fs::create_directory_symlink(tmp / "elsewhere", tmp / "lib" / "link");
  fs::create_directory_symlink(tmp / "lib", tmp / "lib" / "loop");
  const VideoLibrary library = find_videos({(tmp / "lib").string()}, "out");
  EXPECT_TRUE(library.errors.empty());
  ASSERT_EQ(library.videos.size(), 1u);
  EXPECT_EQ(library.videos[0].path, (tmp / "lib" / "a.mp4").string());
}

}  // namespace
}  // namespace framora::cli
