/*
 * Checks the bundled file name and walks locate_ffmpeg's search order.
 */
#include "media/ffmpeg_locator.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace framora::media {
namespace {

namespace fs = std::filesystem;

using testing::touch;

TEST(FfmpegLocatorTest, FileNameCarriesTheTargetTriple) {
  EXPECT_EQ(ffmpeg_file_name(),
            platform::executable_file_name("ffmpeg-" + std::string(platform::target_triple())));
}

TEST(FfmpegLocatorTest, SearchesInOrder) {
  testing::TempDir dir;
  const fs::path exe = dir / "exe";
  const fs::path res = dir / "res";
  fs::create_directories(exe);
  fs::create_directories(res);
  const platform::ProgramDirs dirs{exe, res};
  const std::string name = ffmpeg_file_name();
  // PATH names a missing folder, so the first call fails. Each later step adds a place that comes
  // earlier in the order, and the result moves to it.
  testing::ScopedEnv no_path("PATH", (dir / "empty").string());

  EXPECT_FALSE(locate_ffmpeg(dirs).ok());
  touch(res / "bin" / name);
  EXPECT_EQ(*locate_ffmpeg(dirs), res / "bin" / name);
  // A folder of that name counts as well: anything on disk does.
  fs::create_directories(res / name);
  EXPECT_EQ(*locate_ffmpeg(dirs), res / name);
  touch(exe / name);
  EXPECT_EQ(*locate_ffmpeg(dirs), exe / name);
}

}  // namespace
}  // namespace framora::media
