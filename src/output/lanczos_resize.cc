/*
 * Resizes an RGB picture with libswscale's Lanczos filter by treating it as three grey planes.
 * Each call makes one scaler and one source and one target frame, then for each channel copies
 * that channel into the source frame, scales it into the target and copies it back, interleaved,
 * into the result. lanczos_resize checks sizes before anything is allocated and turns an
 * allocation failure into an error; enlarge_on_cpu multiplies the sides in 64 bits and refuses
 * ones past 32 bits before calling it.
 */
#include "output/lanczos_resize.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <limits>
#include <memory>
#include <new>

namespace framora::output {

namespace {

// Deleter for the unique_ptr; av_frame_free takes the pointer's address and frees the frame's
// buffers with it.
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

struct ScalerFree {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
using Scaler = std::unique_ptr<SwsContext, ScalerFree>;

// The largest side the scaler is given; libswscale refuses far smaller pictures anyway.
constexpr std::uint32_t kMaxSide = 1u << 24;

// A grey 8-bit frame of width × height with its own buffer, or nothing.
Frame grey_frame(std::uint32_t width, std::uint32_t height) {
  Frame frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = AV_PIX_FMT_GRAY8;
  frame->width = static_cast<int>(width);
  frame->height = static_cast<int>(height);
  // Alignment 0 lets FFmpeg pick the row alignment, so linesize may be larger than width; the copy
  // loops step rows by linesize for that reason.
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  return frame;
}

// A Lanczos3 scaler for one grey channel, free to split a picture's rows over every core.
Scaler lanczos_scaler(const RgbImage& picture, std::uint32_t width, std::uint32_t height) {
  Scaler scaler(sws_alloc_context());
  if (!scaler) return nullptr;
  SwsContext* s = scaler.get();
  const bool configured =
      av_opt_set_int(s, "srcw", picture.width, 0) >= 0 &&
      av_opt_set_int(s, "srch", picture.height, 0) >= 0 &&
      av_opt_set_int(s, "dstw", width, 0) >= 0 && av_opt_set_int(s, "dsth", height, 0) >= 0 &&
      av_opt_set_pixel_fmt(s, "src_format", AV_PIX_FMT_GRAY8, 0) >= 0 &&
      av_opt_set_pixel_fmt(s, "dst_format", AV_PIX_FMT_GRAY8, 0) >= 0 &&
      av_opt_set_int(s, "sws_flags", SWS_LANCZOS | SWS_ACCURATE_RND, 0) >= 0 &&
      av_opt_set_double(s, "param0", 3.0, 0) >= 0 &&  // Lobes of the Lanczos window.
      av_opt_set_int(s, "threads", 0, 0) >= 0;        // 0: one per core.
  // A failing option or a failed init makes the whole scaler unusable, and the caller reports the
  // size as not accepted.
  if (!configured || sws_init_context(s, nullptr, nullptr) < 0) return nullptr;
  return scaler;
}

Result<RgbImage> resize_channels(const RgbImage& picture, std::uint32_t width,
                                 std::uint32_t height) {
  // One scaler serves all three channels, since they share source and target sizes.
  Scaler scaler = lanczos_scaler(picture, width, height);
  if (!scaler) return fail("the scaler does not accept this size");
  Frame source = grey_frame(picture.width, picture.height);
  Frame target = grey_frame(width, height);
  if (!source || !target) return fail("out of memory");

  RgbImage resized{width, height, {}};
  // Widened to size_t before multiplying, so width × height × 3 is not computed in 32 bits.
  resized.pixels.resize(std::size_t{width} * height * 3);
  for (int channel = 0; channel < 3; ++channel) {
    // De-interleaves one channel: byte x × 3 + channel of row y, so channel 1 of pixel 2 is byte
    // 7.
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      const std::uint8_t* in = picture.pixels.data() + std::size_t{y} * picture.width * 3;
      std::uint8_t* out = source->data[0] + std::size_t{y} * source->linesize[0];
      for (std::uint32_t x = 0; x < picture.width; ++x) out[x] = in[x * 3 + channel];
    }
    // Writes into the target frame's existing buffer, which is then read back for this channel
    // before the next channel overwrites it.
    if (sws_scale_frame(scaler.get(), target.get(), source.get()) < 0) {
      return fail("the scaler failed");
    }
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* in = target->data[0] + std::size_t{y} * target->linesize[0];
      std::uint8_t* out = resized.pixels.data() + std::size_t{y} * width * 3;
      // Puts the scaled plane back at byte x × 3 + channel of each output row, leaving the other
      // two channels' bytes untouched.
      for (std::uint32_t x = 0; x < width; ++x) out[x * 3 + channel] = in[x];
    }
  }
  return resized;
}

}  // namespace

Result<RgbImage> lanczos_resize(const RgbImage& picture, std::uint32_t width,
                                std::uint32_t height) {
  // Zero sides are refused here, before libswscale is asked.
  if (picture.width == 0 || picture.height == 0 || width == 0 || height == 0) {
    return fail("empty picture");
  }
  // The buffer must be exactly width × height × 3 bytes (48 for 4 × 4); with fewer, the row copy
  // would read past its end.
  if (picture.pixels.size() != std::size_t{picture.width} * picture.height * 3) {
    return fail("picture size does not match its pixels");
  }
  // Bounding every side by 2^24 also keeps the int casts in grey_frame positive.
  if (picture.width > kMaxSide || picture.height > kMaxSide || width > kMaxSide ||
      height > kMaxSide) {
    return fail("picture too large to resize");
  }
  // Vector growth in resize_channels can throw bad_alloc; it becomes the same failure as a frame
  // that could not be allocated.
  try {
    return resize_channels(picture, width, height);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

Result<RgbImage> enlarge_on_cpu(const RgbImage& picture, std::uint32_t scale_factor) {
  // 64-bit product: a side of 0x80000000 times 2 is 2^32, which does not fit in 32 bits and is
  // refused.
  const std::uint64_t width = std::uint64_t{picture.width} * scale_factor;
  const std::uint64_t height = std::uint64_t{picture.height} * scale_factor;
  if (width > std::numeric_limits<std::uint32_t>::max() ||
      height > std::numeric_limits<std::uint32_t>::max()) {
    return fail("picture too large to enlarge");
  }
  return lanczos_resize(picture, static_cast<std::uint32_t>(width),
                        static_cast<std::uint32_t>(height));
}

}  // namespace framora::output
