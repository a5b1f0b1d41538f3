#include "extract/pipe_frame_source.h"

#include <fstream>

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace framora::extract {
namespace {

namespace fs = std::filesystem;

// Red for one second, then blue for one second: 30 pictures at 15 per second.
fs::path red_then_blue(const testing::TempDir& tmp, const std::string& name = "clip.mp4") {
  return testing::make_colour_clip(tmp.path(), name, {{"red", 15}, {"blue", 15}}, 32, 24);
}

// A pipe source started on `video_path` and opened at width × height.
Result<std::unique_ptr<PipeFrameSource>> open_pipe(const fs::path& ffmpeg,
                                                   const std::string& video_path,
                                                   std::uint32_t width, std::uint32_t height,
                                                   std::string_view language) {
  auto source = PipeFrameSource::start(ffmpeg, video_path, language);
  if (source.ok()) (*source)->open(width, height);
  return source;
}

TEST(PipeFrameSourceTest, DeliversWholePicturesNumberedFromOne) {
  testing::TempDir tmp;
  // A path with a space and non-ASCII letters travels as one argument, unchanged.
  const fs::path clip = red_then_blue(tmp, "my clip é.mp4");
  auto source = open_pipe(testing::system_ffmpeg(), clip.string(), 32, 24, "en");
  ASSERT_TRUE(source.ok()) << source.error();
  std::vector<std::uint8_t> first_pixels;
  std::vector<std::uint8_t> last_pixels;
  std::uint64_t expected_number = 1;
  while (auto frame = (*source)->next_frame()) {
    ASSERT_EQ(frame->number, expected_number++);
    ASSERT_EQ(frame->rgb.size(), 32u * 24 * 3);
    if (frame->number == 1) first_pixels.assign(frame->rgb.begin(), frame->rgb.begin() + 3);
    last_pixels.assign(frame->rgb.end() - 3, frame->rgb.end());
  }
  EXPECT_EQ((*source)->frame_number(), 30u);
  EXPECT_FALSE((*source)->next_frame().has_value());  // The end is sticky.
  EXPECT_GT(first_pixels[0], 240);                    // Red.
  EXPECT_LT(first_pixels[2], 15);
  EXPECT_LT(last_pixels[0], 15);  // Blue.
  EXPECT_GT(last_pixels[2], 240);
}

TEST(PipeFrameSourceTest, StreamEndingMidPictureDropsTheIncompletePicture) {
  testing::TempDir tmp;
  const fs::path clip = testing::make_colour_clip(tmp.path(), "odd.mp4", {{"gray", 15}}, 32, 24);
  // 15 real pictures read as pictures twice their height: 7 complete, and half of one.
  auto source = open_pipe(testing::system_ffmpeg(), clip.string(), 32, 48, "en");
  ASSERT_TRUE(source.ok()) << source.error();
  std::uint64_t delivered = 0;
  while ((*source)->next_frame()) ++delivered;
  EXPECT_EQ(delivered, 7u);
  EXPECT_EQ((*source)->frame_number(), 7u);
}

TEST(PipeFrameSourceTest, UndecodableFileGivesAnEmptyStream) {
  testing::TempDir tmp;
  std::ofstream(tmp / "not-a-video.mp4") << "plain text, no video here\n";
  auto source =
      open_pipe(testing::system_ffmpeg(), (tmp / "not-a-video.mp4").string(), 32, 24, "en");
  ASSERT_TRUE(source.ok()) << source.error();
  EXPECT_FALSE((*source)->next_frame().has_value());
  EXPECT_EQ((*source)->frame_number(), 0u);
}

// A program that is there but cannot run: pipe_frame_source_{posix,windows}_test.cc.
TEST(PipeFrameSourceTest, FfmpegThatCannotStartGivesThePipeErrorInTheRunLanguage) {
  testing::TempDir tmp;
  struct Row {
    const char* language;
    std::string expected;
  };
  const Row rows[] = {
      {"zh", "启动 FFmpeg 管道失败: No such file or directory"},
      {"en", "Failed to start FFmpeg pipeline: No such file or directory"},
  };
  for (const auto& row : rows) {
    auto source = open_pipe(tmp / "missing", "video.mp4", 32, 24, row.language);
    ASSERT_FALSE(source.ok()) << row.language;
    EXPECT_EQ(source.error(), row.expected);
  }
}

TEST(PipeFrameSourceTest, StopEndsAChildBlockedOnAFullPipe) {
  testing::TempDir tmp;
  // 150 pictures of 230 KB: FFmpeg fills the 1 MiB pipe long before the end and blocks.
  const fs::path clip =
      testing::make_colour_clip(tmp.path(), "long.mp4", {{"red", 75}, {"blue", 75}}, 320, 240);
  auto source = open_pipe(testing::system_ffmpeg(), clip.string(), 320, 240, "en");
  ASSERT_TRUE(source.ok()) << source.error();
  ASSERT_TRUE((*source)->next_frame().has_value());
  (*source)->stop();
  EXPECT_FALSE((*source)->next_frame().has_value());
  EXPECT_EQ((*source)->frame_number(), 1u);
}

}  // namespace
}  // namespace framora::extract
