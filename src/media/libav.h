// Owning handles for the FFmpeg libraries' objects, and the libraries' global settings.
//
// Each handle frees its object with the library's own function when it goes away, so the
// decoding code never frees by hand. Only src/media includes FFmpeg's headers, but for
// libswscale and libavutil in the CPU upscale fallback of src/output (scripts/check-layers).
#ifndef FRAMORA_MEDIA_LIBAV_H_
#define FRAMORA_MEDIA_LIBAV_H_

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <memory>

namespace framora::media {

struct FormatContextClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FilterGraphFree {
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextClose>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// A new reference to the same picture buffers as `frame` (no pixel is copied), or null when
// out of memory.
FramePtr new_frame_reference(const AVFrame& frame);

// Silences the libraries' own messages, once per process: the frame pipe's FFmpeg runs with
// its standard error on the null device, and decoding in this process reports no more.
void silence_libav_log();

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_LIBAV_H_
