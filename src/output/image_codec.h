// The three picture codecs, in memory: JPEG (TurboJPEG), PNG (libpng), WebP (libwebp).
//
// No options: the writer and the upscale fallback share the same settings, JPEG quality 75,
// PNG with the fastest compression and adaptive per-row filters, WebP lossless. Pictures are
// 8-bit RGB, rows top to bottom, no padding, no alpha, no colour profile. Reading and writing
// files is image_file.h's. Thread-safe: every call owns its codec state.
#ifndef FRAMORA_OUTPUT_IMAGE_CODEC_H_
#define FRAMORA_OUTPUT_IMAGE_CODEC_H_

#include <cstdint>
#include <span>
#include <vector>

#include "output/image_format.h"
#include "platform/result.h"

namespace framora::output {

// An 8-bit RGB picture owned by value.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width × height × 3 bytes.
};

// Encodes `rgb` (width × height × 3 bytes) into the bytes of a picture file.
Result<std::vector<std::uint8_t>> encode_image(ImageKind kind, std::span<const std::uint8_t> rgb,
                                               std::uint32_t width, std::uint32_t height);

// The largest picture decode_image() accepts: 100 megapixels, 300 MB of RGB, more than the
// largest frame a run writes (9999 x 9999). A file whose header claims more is refused before
// anything is allocated, so that a few bytes cannot make the program claim gigabytes.
inline constexpr std::uint64_t kMaxDecodedPixels = 100'000'000;

// Decodes the bytes of a picture file of the format `kind`, converted to 8-bit RGB (alpha
// dropped, other depths converted). The bytes are untrusted: anything that is not a whole
// picture of that format, or that is larger than kMaxDecodedPixels, fails with a message.
Result<RgbImage> decode_image(ImageKind kind, std::span<const std::uint8_t> file);

}  // namespace framora::output

#endif  // FRAMORA_OUTPUT_IMAGE_CODEC_H_
