// Deciding, picture by picture, where a new scene begins.
//
// Each picture is reduced to a coarse colour histogram (16 levels per channel, 4096 cells,
// one pixel in sixteen) and compared with the previous picture's histogram by the
// Bhattacharyya coefficient: 1 for identical colour distributions, 0 for distributions with
// no cell in common. The user's sensitivity T maps onto the coefficient as follows: a picture
// is a cut when its coefficient against the previous picture falls strictly below
// 1 - T/2 (0.825 at the default 0.35), so a higher T asks for a larger change. Two guards follow:
// at least M pictures since the last key frame, and a flash guard that rejects a picture
// looking like the one two pictures back (coefficient strictly above 1 - T/5), since the
// picture in between was then a one-picture flash rather than a new scene.
#ifndef FRAMORA_EXTRACT_SCENE_DETECTOR_H_
#define FRAMORA_EXTRACT_SCENE_DETECTOR_H_

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "extract/request_limits.h"

namespace framora::extract {

inline constexpr std::size_t kHistogramBins = 4096;

// A colour histogram whose bins sum to 1 (or are all 0 for an empty picture).
using Histogram = std::array<float, kHistogramBins>;

// Fills `out` with the histogram of an RGB24 picture (rows top to bottom, no padding),
// counting the pixels of every fourth column in every fourth row whose three bytes lie
// inside `rgb`. Cell of a pixel: (r/16)*256 + (g/16)*16 + b/16.
void compute_histogram(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                       Histogram& out);

// The Bhattacharyya coefficient, the sum over the bins of sqrt(a*b), in single precision.
float bhattacharyya(const Histogram& a, const Histogram& b);

// Detector settings, as the request carries them; neither is clamped (request_limits.h has
// their defaults and the ranges the front ends offer).
struct SceneDetectorOptions {
  float threshold = kSceneThreshold.default_value;                 // Sensitivity T.
  std::uint32_t min_scene_frames = kMinSceneFrames.default_value;  // M, pictures.
};

// The detector of one run. Keeps the histograms of the two pictures before the current one
// and the frame number of the last key frame; nothing else. Used by one thread.
class SceneDetector {
 public:
  explicit SceneDetector(SceneDetectorOptions options);
  ~SceneDetector();
  SceneDetector(const SceneDetector&) = delete;
  SceneDetector& operator=(const SceneDetector&) = delete;

  // Judges the picture with frame number `frame_number` (1 for the first; increasing) and
  // returns whether it is a key frame. The first picture always is. Keeps no reference to
  // `rgb`. A picture rejected by the flash guard writes one Info log record.
  bool observe(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
               std::uint64_t frame_number);

 private:
  // Whether the current picture passes the three tests; histories untouched.
  bool is_cut(std::uint64_t frame_number) const;

  const float cut_limit_;    // 1 + T × (−0.5), single precision.
  const float flash_limit_;  // 1 + T × (−0.2), single precision.
  const std::uint32_t min_scene_frames_;

  // Three histogram buffers in rotation: the current picture, the previous one and the one
  // before it. Rotating the pointers stands for copying the histories forward.
  std::unique_ptr<std::array<Histogram, 3>> buffers_;
  Histogram* current_;
  Histogram* previous_;
  Histogram* before_previous_;
  bool has_previous_ = false;
  bool has_before_previous_ = false;
  std::uint64_t last_key_frame_ = 0;
};

}  // namespace framora::extract

#endif  // FRAMORA_EXTRACT_SCENE_DETECTOR_H_
