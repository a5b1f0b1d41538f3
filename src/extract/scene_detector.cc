/*
 * Picks the pictures that start a new scene by comparing coarse colour histograms. observe() fills
 * one of three rotating buffers, then is_cut() compares it with the previous picture; the first
 * picture is always a key frame. A cut also needs min_scene_frames_ pictures since the last key
 * frame, and is refused when the picture matches the one two back.
 */
#include "extract/scene_detector.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

namespace framora::extract {

namespace {

// Samples every fourth pixel of every fourth row, so a 32×24 picture gives 8×6 = 48 samples.
constexpr std::uint32_t kGridStep = 4;

}  // namespace

void compute_histogram(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                       Histogram& out) {
  // Whole counts first: exact, and one division per bin at the end.
  std::array<std::uint32_t, kHistogramBins> counts{};
  std::uint64_t counted = 0;
  const std::uint64_t row_bytes = std::uint64_t{width} * 3;
  for (std::uint64_t y = 0; y < height; y += kGridStep) {
    const std::uint64_t row_start = y * row_bytes;
    for (std::uint64_t x = 0; x < width; x += kGridStep) {
      const std::uint64_t at = row_start + x * 3;
      if (at + 3 > rgb.size()) break;  // The rest of the picture is not in the buffer.
      // The top four bits of R, G and B select one cell, so pure red (255,0,0) lands in 15×256 =
      // 3840.
      const std::uint32_t cell = (std::uint32_t{rgb[at]} >> 4) * 256 +
                                 (std::uint32_t{rgb[at + 1]} >> 4) * 16 +
                                 (std::uint32_t{rgb[at + 2]} >> 4);
      ++counts[cell];
      ++counted;
    }
  }
  // An empty picture gives an all-zero histogram instead of dividing by zero.
  if (counted == 0) {
    out.fill(0.0f);
    return;
  }
  const auto total = static_cast<float>(counted);
  for (std::size_t i = 0; i < kHistogramBins; ++i) {
    out[i] = static_cast<float>(counts[i]) / total;
  }
}

// For normalised histograms this is 1 when they are equal and 0 when they share no cell.
float bhattacharyya(const Histogram& a, const Histogram& b) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < kHistogramBins; ++i) {
    sum += std::sqrt(a[i] * b[i]);
  }
  return sum;
}

// At threshold 0.35, a cut needs similarity below 0.825 and a flash needs similarity above 0.93.
SceneDetector::SceneDetector(SceneDetectorOptions options)
    : cut_limit_(1.0f + options.threshold * -0.5f),
      flash_limit_(1.0f + options.threshold * -0.2f),
      min_scene_frames_(options.min_scene_frames),
      buffers_(std::make_unique<std::array<Histogram, 3>>()),
      current_(&(*buffers_)[0]),
      previous_(&(*buffers_)[1]),
      before_previous_(&(*buffers_)[2]) {}

SceneDetector::~SceneDetector() = default;

bool SceneDetector::observe(std::span<const std::uint8_t> rgb, std::uint32_t width,
                            std::uint32_t height, std::uint64_t frame_number) {
  compute_histogram(rgb, width, height, *current_);
  const bool key_frame = !has_previous_ || is_cut(frame_number);

  // The histories advance whatever the decision.
  std::swap(before_previous_, previous_);  // before_previous_ <- previous picture.
  std::swap(previous_, current_);          // previous_ <- this picture.
  has_before_previous_ = has_previous_;
  has_previous_ = true;

  if (key_frame) last_key_frame_ = frame_number;
  return key_frame;
}

bool SceneDetector::is_cut(std::uint64_t frame_number) const {
  if (!(bhattacharyya(*previous_, *current_) < cut_limit_)) return false;
  // With a minimum of 15 and a key frame at 1, picture 15 (gap 14) is refused.
  if (frame_number - last_key_frame_ < min_scene_frames_) return false;
  if (has_before_previous_ && bhattacharyya(*before_previous_, *current_) > flash_limit_) {
    if (spdlog::should_log(spdlog::level::info)) {
      spdlog::info("⚡ 拦截疑似瞬时干扰/闪光灯 (跳过帧 {})", frame_number);
    }
    return false;
  }
  return true;
}

}  // namespace framora::extract
