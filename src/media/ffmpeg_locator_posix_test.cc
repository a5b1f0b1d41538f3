// The system's FFmpeg on Linux: the first executable "ffmpeg" in the folders of PATH.
#include <gtest/gtest.h>

#include "media/ffmpeg_locator.h"
#include "testing/test_support.h"

namespace framora::media {
namespace {

namespace fs = std::filesystem;

using testing::touch;

TEST(FfmpegLocatorTest, FallsBackToPathThenFailsInChinese) {
  testing::TempDir dir;
  const platform::ProgramDirs unknown{std::nullopt, std::nullopt};
  {
    testing::ScopedEnv path("PATH", (dir / "nothing").string() + ":" + (dir / "bin").string());
    touch(dir / "bin" / "ffmpeg");
    // Not executable yet: not a hit.
    auto missing = locate_ffmpeg(unknown);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "未找到内置的 FFmpeg 引擎，请确认打包路径是否正确");
    fs::permissions(dir / "bin" / "ffmpeg", fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_EQ(*locate_ffmpeg(unknown), dir / "bin" / "ffmpeg");
  }
  EXPECT_TRUE(locate_ffmpeg(unknown).ok());  // The machine's own FFmpeg.
}

}  // namespace
}  // namespace framora::media
