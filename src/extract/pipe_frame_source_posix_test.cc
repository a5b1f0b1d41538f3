// An FFmpeg that is there but may not be run, as POSIX says it: a file without the execute
// permission.
#include "extract/pipe_frame_source.h"

#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/test_support.h"

namespace framora::extract {
namespace {

TEST(PipeFrameSourceTest, FfmpegThatMayNotRunGivesThePipeError) {
  testing::TempDir tmp;
  std::ofstream(tmp / "not-executable") << "#!/bin/sh\n";
  ::chmod((tmp / "not-executable").c_str(), 0644);
  auto source = PipeFrameSource::start(tmp / "not-executable", "video.mp4", "en");
  ASSERT_FALSE(source.ok());
  EXPECT_EQ(source.error(), "Failed to start FFmpeg pipeline: Permission denied");
}

}  // namespace
}  // namespace framora::extract
