// Resizing pictures on the CPU with a Lanczos3 filter (windowed sinc, 3 lobes), separably in
// both directions, through libswscale.
//
// Each colour channel is resampled on its own, so no colour conversion or chroma subsampling
// touches the picture; edges repeat their outermost pixels. One picture may use several
// threads (one per core) for its rows; the call returns when the picture is done. Thread-safe:
// every call owns its scaler.
#ifndef FRAMORA_OUTPUT_LANCZOS_RESIZE_H_
#define FRAMORA_OUTPUT_LANCZOS_RESIZE_H_

#include <cstdint>

#include "output/image_codec.h"
#include "platform/result.h"

namespace framora::output {

// `picture` resampled to width × height. Fails for an empty picture or target, or one too
// large for the scaler or for memory.
Result<RgbImage> lanczos_resize(const RgbImage& picture, std::uint32_t width, std::uint32_t height);

// `picture` enlarged `scale_factor` times in both directions: exactly width × s by height × s,
// so the aspect ratio is kept. Fails as lanczos_resize does, and when a side would not fit in
// 32 bits.
Result<RgbImage> enlarge_on_cpu(const RgbImage& picture, std::uint32_t scale_factor);

}  // namespace framora::output

#endif  // FRAMORA_OUTPUT_LANCZOS_RESIZE_H_
