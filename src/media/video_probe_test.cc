/*
 * Checks the probe in two layers: parse_probe_report and video_name against hand-written report
 * text, with no FFmpeg needed, and probe_video end to end against clips that FFmpeg generates in a
 * temporary folder. The report cases pin which line gives each value, the fallbacks for missing or
 * unreadable parts, and the size range a video must meet.
 */
#include "media/video_probe.h"

#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "media/ffmpeg_locator.h"
#include "platform/paths.h"
#include "testing/test_support.h"

namespace framora::media {
namespace {

// The Chinese text of parse_video_failed in the message catalogue; every report without a usable
// size must fail with exactly this.
constexpr const char* kParseFailed = "无法解析视频分辨率，请检查视频文件是否损坏";
constexpr const char* kDuration = "  Duration: 00:01:23.45, start: 0.000000, bitrate: 1234 kb/s\n";
// Only the 1920x1080 token must be taken as the size; 0x1 and 0x31637661 also have an 'x' between
// characters but fail the size rules.
constexpr const char* kStream =
    "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709, "
    "progressive), 1920x1080 [SAR 1:1 DAR 16:9], 29.97 fps, 29.97 tbr, 30k tbn (default)\n";

// One report with the values it must yield; frame_count is fps × duration truncated, so it checks
// the arithmetic as well as the parse.
struct ReportCase {
  const char* label;
  std::string report;
  double duration, fps;
  std::uint32_t width, height;
  std::uint64_t frame_count;
};

// Worked values: 83.45 s × 29.97 fps = 2500.9965, truncated to 2500; with no fps token the rate
// stays 30, so 10 s gives 300; 01:02:03.5 is 3723.5 s, × 29.97 = 111593.3, giving 111593; aa:01:xx
// reads as 60 s, × 30 = 1800; a rate of -4 gives -8 frames, clamped to 0; 1e300 fps saturates.
TEST(ProbeReportTest, ReadsSizeRateAndDuration) {
  // clang-format off
  const ReportCase cases[] = {
      {"typical",                                            std::string(kDuration) + kStream,                                                 83.45,              29.97, 1920, 1080, 2500},
      {"no rate",                                            "  Duration: 00:00:10.00, start: 0\n  Stream #0:0: Video: raw, 640x360\n",        10.0,               30.0,  640,  360,  300},
      {"duration N/A",                                       "  Duration: N/A, bitrate: N/A\n" + std::string(kStream),                         0.0,                29.97, 1920, 1080, 0},
      {"no duration line",                                   kStream,                                                                          0.0,                29.97, 1920, 1080, 0},
      {"hours and a comma",                                  "  Duration: 01:02:03.5, start: 0\n" + std::string(kStream),                      3723.5,             29.97, 1920, 1080, 111593},
      {"second stream keeps the first size, its rate wins", std::string(kStream) + "  Stream #0:1: Video: mjpeg, 640x480, 25 fps, 25 tbr\n",   0.0,                25.0,  1920, 1080, 0},
      {"later valid token on the same line wins",            "  Video: a, 320x240, 640x480 x 12x12\n",                                         0.0,                30.0,  12,   12,   0},
      {"tokens like 0x1] are rejected",                      "  Stream #0:0[0x1]: Video: 0x31637661 (x)\n  Video: h264, 352x288\n",           0.0,                30.0,  352,  288,  0},
      {"CRLF line ends",                                     "  Duration: 00:00:02.00, start: 0\r\n  Video: a, 100x50, 15 fps\r\n",           2.0,                15.0,  100,  50,   30},
      {"unreadable duration parts count as 0",               "  Duration: aa:01:xx\n  Video: a, 100x50\n",                                     60.0,               30.0,  100,  50,   1800},
      {"negative rate gives no frames",                      "  Duration: 00:00:02.00\n  Video: a, 100x50, -4 fps\n",                          2.0,                -4.0,  100,  50,   0},
      {"frame count saturates",                              "  Duration: 99999999:00:00\n  Video: a, 100x50, 1e300 fps\n",                    99999999.0 * 3600,  1e300, 100,  50,   std::numeric_limits<std::uint64_t>::max()},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto info = parse_probe_report(c.report, "C:\\v\\holiday.mp4");
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_DOUBLE_EQ(info->duration, c.duration);
    EXPECT_DOUBLE_EQ(info->fps, c.fps);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
    EXPECT_EQ(info->frame_count, c.frame_count);
    EXPECT_EQ(info->name, "holiday");
    EXPECT_EQ(info->path, "C:\\v\\holiday.mp4");
  }
}

// No report has a size within 11 to 9999 on both sides: 10x10 is one under, 10000 one over, an
// audio stream or an error line has no size, and 99999999999 is far past the range.
TEST(ProbeReportTest, FailsWithoutAValidSize) {
  const char* reports[] = {
      "  Stream #0:0: Video: a, 10x10, 25 fps\n",
      "  Stream #0:0: Video: a, 10000x720\n",
      "  Stream #0:0: Audio: aac (LC), 44100 Hz, stereo\n",
      "/x/a.txt: Invalid data found when processing input\n",
      "",
      "  Video: a, \xEF\xBC\x91\xEF\xBC\x92x480\n",  // Full-width digits are not ASCII digits.
      "  Video: a, 99999999999x480\n",
  };
  for (const char* report : reports) {
    auto info = parse_probe_report(report, "a.mp4");
    ASSERT_FALSE(info.ok()) << report;
    EXPECT_EQ(info.error(), kParseFailed);
  }
}

// A display rotation of ±90 or 270 degrees swaps the sides, whether it comes from a displaymatrix
// line or a rotate tag; 180 keeps them.
TEST(ProbeReportTest, QuarterTurnSwapsTheSides) {
  const std::string stream = "  Stream #0:0: Video: h264, 1280x544, 23.98 fps\n";
  const std::string audio = "  Stream #0:1: Audio: aac\n";
  struct Case {
    std::string report;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {stream + "    Side data:\n      displaymatrix: rotation of -90.00 degrees\n", 544, 1280},
      {stream + "    Metadata:\n      rotate          : 90\n", 544, 1280},
      {stream + "      displaymatrix: rotation of 270.00 degrees\n", 544, 1280},
      {stream + "      displaymatrix: rotation of -180.00 degrees\n", 1280, 544},
      // A rotation that belongs to a later stream does not turn this one.
      {stream + audio + "      displaymatrix: rotation of -90.00 degrees\n", 1280, 544},
  };
  for (const auto& c : cases) {
    auto info = parse_probe_report(c.report, "v.mp4");
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->width, c.width) << c.report;
    EXPECT_EQ(info->height, c.height) << c.report;
  }
}

// Only the last extension goes; a name that is only a dotted word keeps it; a bare root, an empty
// path, '..' and an invalid UTF-8 byte all give unknown.
TEST(VideoNameTest, DropsTheLastExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\v\\holiday.mp4", "holiday"},
      {"C:\\v\\clip.final.mp4", "clip.final"},
      {"/home/u/.mp4", ".mp4"},
      {"movie", "movie"},
      {"/videos/my clip.mkv", "my clip"},
      {"/videos/假期.mp4", "假期"},
      {"C:\\", "unknown"},
      {"/", "unknown"},
      {"", "unknown"},
      {"/videos/..", "unknown"},
      {std::string("/videos/bad\xff.mp4"), "unknown"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(video_name(path), name) << path;
}

// Each test gets a fresh temporary folder and the path from testing::system_ffmpeg().
class ProbeVideoTest : public ::testing::Test {
 protected:
  std::filesystem::path ffmpeg_ = testing::system_ffmpeg();
  testing::TempDir dir_;
};

// 161x91 is odd on both sides and just above the lower bound; duration is only checked to within
// 0.05 s, while fps must be exactly 25.
TEST_F(ProbeVideoTest, ReadsGeneratedClips) {
  // An odd size in a lossless codec, at a path with spaces and non-ASCII letters.
  const std::string path = platform::path_to_text(
      dir_.path() / platform::path_from_text("clip with spaces ünï 视频.mkv"));
  testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=161x91:rate=25:duration=2", "-c:v",
                       "ffv1", path});
  auto info = probe_video(ffmpeg_, path);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->width, 161u);
  EXPECT_EQ(info->height, 91u);
  EXPECT_DOUBLE_EQ(info->fps, 25.0);
  EXPECT_NEAR(info->duration, 2.0, 0.05);
  EXPECT_EQ(info->name, "clip with spaces ünï 视频");
}

TEST_F(ProbeVideoTest, RotatedVideoReportsTheUprightSize) {
  // Stored 160 x 96 with a quarter turn in its display matrix.
  const auto clip = testing::make_rotated_clip(dir_.path(), "rotated.mp4");
  auto info = probe_video(ffmpeg_, clip.string());
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->width, 96u);
  EXPECT_EQ(info->height, 160u);
}

// An audio-only file, text under a video extension and a missing path all let FFmpeg start but
// yield no video size, so each fails with the parse text.
TEST_F(ProbeVideoTest, NonVideosFailInChinese) {
  const auto audio = dir_ / "tone.wav";
  testing::run_ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", audio.string()});
  const auto text = dir_ / "notes.mp4";
  std::ofstream(text) << "not a video at all";
  for (const auto& path : {audio, text, dir_ / "missing.mp4"}) {
    auto info = probe_video(ffmpeg_, path.string());
    ASSERT_FALSE(info.ok()) << path;
    EXPECT_EQ(info.error(), kParseFailed);
  }
}

// Here FFmpeg itself cannot start, so the error is the run-failed prefix followed by the system's
// message.
TEST_F(ProbeVideoTest, FfmpegThatCannotStart) {
  auto info = probe_video(dir_ / "no-ffmpeg-here", "a.mp4");
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), "运行 FFmpeg 失败: No such file or directory");
}

}  // namespace
}  // namespace framora::media
