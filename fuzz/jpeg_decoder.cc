// The JPEG decoder: any bytes as a .jpg file (picture_decoder.h).
#include <cstdint>

#include "picture_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  framora::fuzz::decode_picture(framora::output::ImageKind::kJpeg, data, size);
  return 0;
}
