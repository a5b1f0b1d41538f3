#include "media/picture_filter.h"

#include <cmath>
#include <string>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <fmt/format.h>

#include "media/ffmpeg_commands.h"

namespace framora::media {

namespace {

// The rotation the program reads from a display matrix: degrees clockwise, in [0, 360).
double rotation_of(const std::int32_t* matrix) {
  double theta = 0;
  if (matrix != nullptr) theta = -std::round(av_display_rotation_get(matrix));
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  return theta;
}

// Adds filter `name` with `args` after `last`, which then becomes it.
bool append(AVFilterGraph* graph, AVFilterContext*& last, const char* name, const char* args,
            const char* instance_name) {
  AVFilterContext* filter = nullptr;
  if (avfilter_graph_create_filter(&filter, avfilter_get_by_name(name), instance_name, args,
                                   nullptr, graph) < 0) {
    return false;
  }
  if (avfilter_link(last, 0, filter, 0) < 0) return false;
  last = filter;
  return true;
}

// The program's autorotation: the filters that show the picture the way its display matrix
// says, appended after `last`.
bool append_rotation(AVFilterGraph* graph, AVFilterContext*& last, const std::int32_t* matrix) {
  const double theta = rotation_of(matrix);
  const auto add = [&](const char* name, const char* args) {
    return append(graph, last, name, args, name);
  };
  if (std::fabs(theta - 90) < 1.0) {
    return add("transpose", matrix[3] > 0 ? "cclock_flip" : "clock");
  }
  if (std::fabs(theta - 180) < 1.0) {
    if (matrix[0] < 0 && !add("hflip", nullptr)) return false;
    if (matrix[4] < 0 && !add("vflip", nullptr)) return false;
    return true;
  }
  if (std::fabs(theta - 270) < 1.0) {
    return add("transpose", matrix[3] < 0 ? "clock_flip" : "cclock");
  }
  if (std::fabs(theta) > 1.0) {
    return add("rotate", fmt::format("{:f}*PI/180", theta).c_str());
  }
  if (matrix != nullptr && matrix[4] < 0) return add("vflip", nullptr);
  return true;
}

}  // namespace

PictureFilter::PictureFilter(StreamFacts facts)
    : facts_(std::move(facts)), sunk_(av_frame_alloc()) {}

PictureFilter::~PictureFilter() = default;

bool PictureFilter::send(std::vector<FramePtr> pictures, std::deque<FramePtr>& out) {
  if (!sunk_) return false;
  // Before each packet's pictures the program asks the graph for output, which lets the
  // filters finish what they can; only then are the new pictures pushed in.
  if (graph_) {
    while (avfilter_graph_request_oldest(graph_.get()) >= 0) collect(out, true);
  }
  for (FramePtr& picture : pictures) {
    const bool changed = picture->format != input_format_ || picture->width != input_width_ ||
                         picture->height != input_height_;
    if (changed || !graph_) {
      // What the old graph has ready still goes out; what it holds back is lost, as in
      // the program.
      if (graph_) collect(out, true);
      if (!configure(*picture)) return false;
    }
    if (av_buffersrc_add_frame_flags(source_, picture.get(), AV_BUFFERSRC_FLAG_PUSH) < 0) {
      return false;
    }
  }
  collect(out, false);
  return true;
}

void PictureFilter::close(std::int64_t end_pts, std::deque<FramePtr>& out) {
  if (!graph_) return;  // No picture was ever decoded.
  if (av_buffersrc_close(source_, end_pts, AV_BUFFERSRC_FLAG_PUSH) < 0) return;
  collect(out, false);
  // The program then asks for output until the graph reports its end.
  for (;;) {
    const int requested = avfilter_graph_request_oldest(graph_.get());
    collect(out, true);
    if (requested < 0) return;
  }
}

bool PictureFilter::configure(const AVFrame& picture) {
  graph_.reset();
  source_ = sink_ = nullptr;
  input_format_ = picture.format;
  input_width_ = picture.width;
  input_height_ = picture.height;
  graph_.reset(avfilter_graph_alloc());
  if (!graph_) return false;
  AVFilterGraph* graph = graph_.get();

  // The pipe's own filters first, then the input and output around them, in the program's
  // order.
  AVFilterInOut* inputs = nullptr;
  AVFilterInOut* outputs = nullptr;
  if (avfilter_graph_parse2(graph, kFramePipeFilter, &inputs, &outputs) < 0) return false;
  struct InOutFree {
    AVFilterInOut*& list;
    ~InOutFree() { avfilter_inout_free(&list); }
  } free_inputs{inputs}, free_outputs{outputs};
  if (inputs == nullptr || outputs == nullptr) return false;

  AVRational aspect = picture.sample_aspect_ratio;
  if (aspect.den == 0) aspect = {0, 1};
  std::string args = fmt::format("video_size={}x{}:pix_fmt={}:time_base={}/{}:pixel_aspect={}/{}",
                                 picture.width, picture.height, picture.format,
                                 facts_.time_base.num, facts_.time_base.den, aspect.num,
                                 aspect.den);
  const AVRational rate = facts_.frame_rate;
  if (rate.num != 0 && rate.den != 0) args += fmt::format(":frame_rate={}/{}", rate.num, rate.den);
  if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"),
                                   "graph 0 input from stream 0:0", args.c_str(), nullptr,
                                   graph) < 0) {
    return false;
  }
  AVFilterContext* last = source_;
  const AVPixFmtDescriptor* descriptor =
      av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
  if (descriptor == nullptr) return false;
  if (!(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL)) {
    const std::int32_t* matrix = facts_.display_matrix ? facts_.display_matrix->data() : nullptr;
    if (!append_rotation(graph, last, matrix)) return false;
  }
  if (avfilter_link(last, 0, inputs->filter_ctx, inputs->pad_idx) < 0) return false;

  if (avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out_0_0",
                                   nullptr, nullptr, graph) < 0) {
    return false;
  }
  last = outputs->filter_ctx;
  int pad = outputs->pad_idx;
  const auto link_next = [&](const char* name, const std::string& filter_args,
                             const char* instance_name) {
    AVFilterContext* filter = nullptr;
    if (avfilter_graph_create_filter(&filter, avfilter_get_by_name(name), instance_name,
                                     filter_args.c_str(), nullptr, graph) < 0 ||
        avfilter_link(last, pad, filter, 0) < 0) {
      return false;
    }
    last = filter;
    pad = 0;
    return true;
  };
  if (output_width_ != 0 || output_height_ != 0) {
    // A rebuilt graph scales to the size of the first one.
    if (!link_next("scale", fmt::format("{}:{}", output_width_, output_height_),
                   "scaler_out_0_0")) {
      return false;
    }
  }
  if (!link_next("format", kFramePipePixelFormat, "format")) return false;
  if (avfilter_link(last, pad, sink_, 0) < 0) return false;
  if (avfilter_graph_config(graph, nullptr) < 0) return false;

  output_width_ = av_buffersink_get_w(sink_);
  output_height_ = av_buffersink_get_h(sink_);
  return true;
}

void PictureFilter::collect(std::deque<FramePtr>& out, bool flush) {
  for (;;) {
    const int got = av_buffersink_get_frame_flags(sink_, sunk_.get(),
                                                  AV_BUFFERSINK_FLAG_NO_REQUEST);
    if (got < 0) {
      if (got == AVERROR_EOF && flush && pacing_) write(previous_, pacing_->flush(), out);
      return;
    }
    FramePtr picture(av_frame_alloc());
    if (!picture) return;
    av_frame_move_ref(picture.get(), sunk_.get());
    if (!pacing_) pacing_.emplace(av_buffersink_get_frame_rate(sink_), facts_.only_stream);
    const RateSync::Writes writes =
        pacing_->next(picture->pts, av_buffersink_get_time_base(sink_));
    if (previous_) write(previous_, writes.previous, out);
    write(picture, writes.current, out);
    if (writes.becomes_previous) previous_ = std::move(picture);
  }
}

void PictureFilter::write(const FramePtr& picture, int copies, std::deque<FramePtr>& out) {
  for (int i = 0; i < copies && picture; ++i) {
    FramePtr copy = new_frame_reference(*picture);
    if (copy) out.push_back(std::move(copy));
  }
}

}  // namespace framora::media
