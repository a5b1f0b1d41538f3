#include "extract/scene_detector.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace framora::extract {
namespace {

using ::testing::ElementsAreArray;

constexpr std::uint32_t kWidth = 16;
constexpr std::uint32_t kHeight = 12;

std::vector<std::uint8_t> solid(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  return rgb;
}

// Pictures named by one letter; every two letters have no colour cell in common.
const std::map<char, std::vector<std::uint8_t>>& palette() {
  static const auto* pictures = new std::map<char, std::vector<std::uint8_t>>{
      {'A', solid(0, 0, 0)},   {'B', solid(255, 255, 255)}, {'C', solid(255, 0, 0)},
      {'D', solid(0, 255, 0)}, {'E', solid(0, 0, 255)},
  };
  return *pictures;
}

struct SequenceCase {
  const char* name;
  float threshold;
  std::uint32_t min_scene_frames;
  std::string pictures;  // One letter per picture, frame numbers from 1.
  std::vector<std::uint64_t> key_frames;
  std::vector<std::uint64_t> flash_records;  // Frame numbers named by the flash log record.
};

TEST(SceneDetectorTest, SequencesGiveTheirKeyFramesAndFlashRecords) {
  // clang-format off
  const std::vector<SequenceCase> cases = {
      {"one-picture flash returns to the scene",                       0.35f, 1,  "AAABA",              {1, 4},          {5}},
      {"two-picture flash is not caught",                              0.35f, 1,  "AABBA",              {1, 3, 5},       {}},
      {"first picture only",                                           0.35f, 15, "AAAAAA",             {1},             {}},
      {"minimum length holds back every cut before 16",                0.35f, 15, "ABABABABABABABACAA", {1, 16},         {}},
      {"M = 0 lets successive pictures be key frames",                 0.35f, 0,  "ABCDE",              {1, 2, 3, 4, 5}, {}},
      {"M = 0 still rejects the return after a flash",                 0.35f, 0,  "ABA",                {1, 2},          {3}},
      {"flash after a long shot: M = 2 blocks the return by length",   0.35f, 2,  "AAAAABA",            {1, 6},          {}},
      {"flash after a long shot: M = 1 blocks the return as a flash",  0.35f, 1,  "AAAAABA",            {1, 6},          {7}},
      // T = 0 puts both limits at exactly 1: equal is not a change, and equal is not "above".
      {"identical pictures at T = 0 are no cut",                       0.0f,  0,  "AAA",                {1},             {}},
      {"a return equal to the flash limit is not rejected",            0.0f,  0,  "ABA",                {1, 2, 3},       {}},
      {"the histories are the two previous pictures, not key frames",  0.35f, 3,  "ABBBA",              {1, 5},          {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    SceneDetector detector({c.threshold, c.min_scene_frames});
    std::vector<std::uint64_t> keys;
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
      const auto& rgb = palette().at(c.pictures[i]);
      if (detector.observe(rgb, kWidth, kHeight, i + 1)) keys.push_back(i + 1);
    }
    EXPECT_THAT(keys, ElementsAreArray(c.key_frames));
    EXPECT_EQ(log.count(spdlog::level::info, "拦截疑似瞬时干扰"), c.flash_records.size());
    for (auto frame : c.flash_records) {
      EXPECT_TRUE(log.contains(spdlog::level::info,
                               "⚡ 拦截疑似瞬时干扰/闪光灯 (跳过帧 " + std::to_string(frame) + ")"));
    }
  }
}

TEST(SceneDetectorTest, SensitivityMovesTheCutLimit) {
  // One of the four sampled pixels changes colour: coefficient sqrt(0.75) ≈ 0.866, a cut
  // only when the limit 1 - T/2 lies above it, i.e. for T < 0.268.
  const auto base = solid(0, 0, 0, 8, 8);
  auto changed = base;
  changed[0] = 255;
  Histogram a;
  Histogram b;
  compute_histogram(base, 8, 8, a);
  compute_histogram(changed, 8, 8, b);
  ASSERT_FLOAT_EQ(bhattacharyya(a, b), std::sqrt(0.75f));
  for (float threshold : {0.1f, 0.25f, 0.3f, 0.8f}) {
    SceneDetector detector({threshold, 1});
    ASSERT_TRUE(detector.observe(base, 8, 8, 1));
    EXPECT_EQ(detector.observe(changed, 8, 8, 2), threshold < 0.268f) << threshold;
  }
}

TEST(SceneHistogramTest, CountsTheFourPixelGridOnly) {
  // 9 x 5 picture: columns 0, 4, 8 of rows 0 and 4 are sampled (6 pixels); the others are
  // a colour that must not show up.
  auto rgb = solid(255, 255, 255, 9, 5);
  const auto paint = [&](std::size_t x, std::size_t y, std::uint8_t r, std::uint8_t g,
                         std::uint8_t b) {
    const std::size_t at = (y * 9 + x) * 3;
    rgb[at] = r;
    rgb[at + 1] = g;
    rgb[at + 2] = b;
  };
  for (std::size_t y : {0, 4}) {
    for (std::size_t x : {0, 4, 8}) paint(x, y, 0x1f, 0x2f, 0x3f);  // Cell 1*256 + 2*16 + 3.
  }
  paint(8, 4, 0, 0, 0);
  Histogram h;
  compute_histogram(rgb, 9, 5, h);
  EXPECT_FLOAT_EQ(h[291], 5.0f / 6.0f);
  EXPECT_FLOAT_EQ(h[0], 1.0f / 6.0f);
  EXPECT_FLOAT_EQ(h[4095], 0.0f);

  // Only pixels whose three bytes are in the buffer count: the last sampled one is cut off.
  compute_histogram(std::span(rgb).first(rgb.size() - 1), 9, 5, h);
  EXPECT_FLOAT_EQ(h[291], 1.0f);
  EXPECT_FLOAT_EQ(h[0], 0.0f);
}

TEST(SceneHistogramTest, EdgeSizes) {
  Histogram h;
  compute_histogram(solid(7, 7, 7, 1, 1), 1, 1, h);
  EXPECT_FLOAT_EQ(h[0], 1.0f);
  float sum = 0;
  for (float bin : h) sum += bin;
  EXPECT_FLOAT_EQ(sum, 1.0f);

  compute_histogram({}, 4, 4, h);  // Nothing counted: every bin stays 0.
  for (float bin : h) ASSERT_EQ(bin, 0.0f);
}

TEST(SceneHistogramTest, CoefficientOfBlackAgainstWhiteIsZeroAndOfEqualsIsOne) {
  Histogram black;
  Histogram white;
  Histogram noise;
  compute_histogram(palette().at('A'), kWidth, kHeight, black);
  compute_histogram(palette().at('B'), kWidth, kHeight, white);
  std::vector<std::uint8_t> rgb(std::size_t{kWidth} * kHeight * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37);
  compute_histogram(rgb, kWidth, kHeight, noise);
  EXPECT_EQ(bhattacharyya(black, white), 0.0f);
  EXPECT_NEAR(bhattacharyya(noise, noise), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace framora::extract
