// The body of the three picture-decoder targets (jpeg_decoder.cc, png_decoder.cc,
// webp_decoder.cc): any bytes decoded as a file of one format with output::decode_image, which
// the upscale stage's CPU fallback reads its pictures with.
#ifndef FRAMORA_FUZZ_PICTURE_DECODER_H_
#define FRAMORA_FUZZ_PICTURE_DECODER_H_

#include <cstdint>
#include <span>

#include "check.h"
#include "output/image_codec.h"

namespace framora::fuzz {

inline void decode_picture(output::ImageKind kind, const std::uint8_t* data, std::size_t size) {
  const auto image = output::decode_image(kind, std::span<const std::uint8_t>(data, size));
  if (!image.ok()) return;
  check(image->width > 0 && image->height > 0, "a decoded picture is not empty");
  check(std::uint64_t{image->width} * image->height <= output::kMaxDecodedPixels,
        "no larger than the bound");
  check(image->pixels.size() == std::size_t{image->width} * image->height * 3,
        "width x height x 3 bytes of RGB");
}

}  // namespace framora::fuzz

#endif  // FRAMORA_FUZZ_PICTURE_DECODER_H_
