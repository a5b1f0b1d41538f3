#include "output/lanczos_resize.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace framora::output {
namespace {

double lanczos3(double x) {
  if (x == 0) return 1;
  if (std::abs(x) >= 3) return 0;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// The Lanczos3 resampling of one line of samples to `scale` times its length: centres
// aligned, edge samples repeated, rounded and clamped to 8 bits.
std::vector<int> reference_line(const std::vector<int>& line, std::uint32_t scale) {
  const int n = static_cast<int>(line.size());
  std::vector<int> out;
  for (int x = 0; x < n * static_cast<int>(scale); ++x) {
    const double centre = (x + 0.5) / scale - 0.5;
    double sum = 0;
    double weights = 0;
    for (int k = static_cast<int>(std::floor(centre)) - 2; k <= std::floor(centre) + 3; ++k) {
      const double weight = lanczos3(centre - k);
      sum += weight * line[std::clamp(k, 0, n - 1)];
      weights += weight;
    }
    out.push_back(static_cast<int>(std::lround(std::clamp(sum / weights, 0.0, 255.0))));
  }
  return out;
}

// Red steps from dark to light across the picture, green from light to dark down it, blue is
// flat; each channel is resampled on its own, so the result is separable line by line.
TEST(LanczosResizeTest, EnlargesEachChannelWithTheLanczos3Kernel) {
  constexpr std::uint32_t kWidth = 16;
  constexpr std::uint32_t kHeight = 12;
  std::vector<int> red(kWidth);
  std::vector<int> green(kHeight);
  for (std::uint32_t x = 0; x < kWidth; ++x) red[x] = x < 8 ? 40 : 215;
  for (std::uint32_t y = 0; y < kHeight; ++y) green[y] = y < 5 ? 230 : 10;
  RgbImage picture{kWidth, kHeight, std::vector<std::uint8_t>(kWidth * kHeight * 3)};
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &picture.pixels[(y * kWidth + x) * 3];
      p[0] = static_cast<std::uint8_t>(red[x]);
      p[1] = static_cast<std::uint8_t>(green[y]);
      p[2] = 250;
    }
  }
  for (std::uint32_t scale : {2u, 3u, 4u}) {
    SCOPED_TRACE(scale);
    auto enlarged = enlarge_on_cpu(picture, scale);
    ASSERT_TRUE(enlarged.ok()) << enlarged.error();
    ASSERT_EQ(enlarged->width, kWidth * scale);
    ASSERT_EQ(enlarged->height, kHeight * scale);
    const auto red_line = reference_line(red, scale);
    const auto green_line = reference_line(green, scale);
    int largest_difference = 0;
    for (std::uint32_t y = 0; y < enlarged->height; ++y) {
      for (std::uint32_t x = 0; x < enlarged->width; ++x) {
        const std::uint8_t* p = &enlarged->pixels[(std::size_t{y} * enlarged->width + x) * 3];
        largest_difference = std::max({largest_difference, std::abs(p[0] - red_line[x]),
                                       std::abs(p[1] - green_line[y]), std::abs(p[2] - 250)});
      }
    }
    // The ringing of the three lobes is there (it overshoots the step) and matches.
    EXPECT_GT(*std::max_element(red_line.begin(), red_line.end()), 215);
    EXPECT_LE(largest_difference, 1);
  }
}

TEST(LanczosResizeTest, KeepsTheAspectRatioExactly) {
  const struct {
    std::uint32_t width, height, scale;
  } cases[] = {{1, 1, 2}, {1, 7, 3}, {161, 121, 4}, {3, 2, 4}, {100, 1, 2}};
  for (const auto& c : cases) {
    RgbImage picture{c.width, c.height, std::vector<std::uint8_t>(c.width * c.height * 3, 77)};
    auto enlarged = enlarge_on_cpu(picture, c.scale);
    ASSERT_TRUE(enlarged.ok()) << c.width << "x" << c.height << ": " << enlarged.error();
    EXPECT_EQ(enlarged->width, c.width * c.scale);
    EXPECT_EQ(enlarged->height, c.height * c.scale);
    EXPECT_EQ(enlarged->pixels,
              std::vector<std::uint8_t>(std::size_t{enlarged->width} * enlarged->height * 3, 77))
        << "a flat picture stays exactly flat";
  }
}

TEST(LanczosResizeTest, RefusesWhatItCannotResize) {
  const RgbImage empty;
  EXPECT_FALSE(enlarge_on_cpu(empty, 2).ok());
  const RgbImage short_of_pixels{4, 4, std::vector<std::uint8_t>(4 * 4 * 3 - 1)};
  EXPECT_FALSE(enlarge_on_cpu(short_of_pixels, 2).ok());
  const RgbImage picture{4, 4, std::vector<std::uint8_t>(4 * 4 * 3)};
  EXPECT_FALSE(lanczos_resize(picture, 0, 8).ok());
  // A side that overflows 32 bits is refused before anything is allocated.
  const RgbImage huge{0x80000000u, 1, {}};
  EXPECT_FALSE(enlarge_on_cpu(huge, 2).ok());
}

}  // namespace
}  // namespace framora::output
