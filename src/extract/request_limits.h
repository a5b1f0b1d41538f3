// The settings of an extraction request in one table: each one's default, the range the
// window offers and the range framora-cli accepts.
//
// The request's and the detector's defaults, the CLI's checks and its --help all read this
// table; the page keeps a copy in ui/src/limits.ts, which request_limits_test.cc holds to this
// one. The command surface itself checks no
// range: a request that comes with a value outside them runs with that value.
#ifndef FRAMORA_EXTRACT_REQUEST_LIMITS_H_
#define FRAMORA_EXTRACT_REQUEST_LIMITS_H_

#include <cstdint>
#include <limits>
#include <string_view>

#include "output/image_format.h"

namespace framora::extract {

template <typename T>
struct SettingLimits {
  T default_value;
  T window_min;  // The page's control offers window_min to window_max.
  T window_max;
  T command_line_min;  // framora-cli accepts command_line_min to command_line_max.
  T command_line_max;
};

// Sensitivity T of the scene detector: a larger value asks for a larger change between
// pictures (scene_detector.h says how it maps onto the histogram comparison).
inline constexpr SettingLimits<float> kSceneThreshold{0.35f, 0.1f, 0.8f, 0.0f, 1.0f};

// Minimum scene length M: pictures (at 15 per second) from one key frame to the next.
inline constexpr SettingLimits<std::uint32_t> kMinSceneFrames{
    15, 5, 60, 0, std::numeric_limits<std::uint32_t>::max()};

// Output scale: 1 keeps the video's size, 2 to 4 enlarge.
inline constexpr SettingLimits<std::uint32_t> kScaleFactor{1, 1, 4, 1, 4};

// Picture formats: those of output::kImageFormats, offered by the page and accepted by
// framora-cli alike; this one is the default.
inline constexpr output::ImageKind kDefaultImageFormat = output::kImageFormats[0].kind;

}  // namespace framora::extract

#endif  // FRAMORA_EXTRACT_REQUEST_LIMITS_H_
