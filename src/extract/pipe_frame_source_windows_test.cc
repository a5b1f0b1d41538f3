// An FFmpeg that is there but cannot be run, as Windows says it: a file that is no program.
#include "extract/pipe_frame_source.h"

#include <fstream>

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace framora::extract {
namespace {

TEST(PipeFrameSourceTest, FfmpegThatIsNoProgramGivesThePipeError) {
  testing::TempDir tmp;
  std::ofstream(tmp / "ffmpeg.exe") << "plain text, no program here\n";
  auto source = PipeFrameSource::start(tmp / "ffmpeg.exe", "video.mp4", "en");
  ASSERT_FALSE(source.ok());
  // ERROR_BAD_EXE_FORMAT, in the words Linux has for it.
  EXPECT_EQ(source.error(), "Failed to start FFmpeg pipeline: Exec format error");
}

}  // namespace
}  // namespace framora::extract
