// The JPEG decoder the upscale stage's CPU fallback reads its pictures with
// (output::decode_image): any bytes as a .jpeg file.
#include <cstdint>
#include <span>

#include "check.h"
#include "output/image_codec.h"

using framora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = framora::output::decode_image(framora::output::ImageKind::kJpeg,
                                                   std::span<const std::uint8_t>(data, size));
  if (!image.ok()) return 0;
  check(image->width > 0 && image->height > 0, "a decoded picture is not empty");
  check(image->pixels.size() == std::size_t{image->width} * image->height * 3,
        "width x height x 3 bytes of RGB");
  return 0;
}
