/*
 * Checks parse_version_report on fixed reports, then runs the system's FFmpeg and expects a
 * non-empty version from it and a failure for a path with no executable.
 */
#include "media/ffmpeg_version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace framora::media {
namespace {

TEST(FfmpegVersionTest, ReadsTheFirstLineOnly) {
  // The last two cases show that only a first line starting "ffmpeg version" counts: a later
  // matching line, or another program's report, gives the empty text.
  const struct {
    const char* report;
    const char* version;
  } cases[] = {
      {"ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers\n"
       "built with gcc 12\n",
       "5.1.6-0+deb12u1"},
      {"ffmpeg version n7.1\n", "n7.1"},
      {"ffmpeg version 6.0", "6.0"},
      {"", ""},
      {"libavutil      57. 28.100\nffmpeg version 5.1\n", ""},
      {"ffprobe version 5.1 Copyright\n", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_version_report(c.report), c.version) << c.report;
  }
}

TEST(FfmpegVersionTest, AsksTheRealFfmpeg) {
  auto version = ffmpeg_version(testing::system_ffmpeg());
  ASSERT_TRUE(version.ok()) << version.error();
  EXPECT_FALSE(version->empty());
  auto missing = ffmpeg_version("/no/such/ffmpeg");
  EXPECT_FALSE(missing.ok());
}

}  // namespace
}  // namespace framora::media
