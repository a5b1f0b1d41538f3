/*
 * Runs the frame pipe's filter graph in two stages. PictureFilter builds a graph for the current
 * picture format and size, and rebuilds it when either changes. It drains the graph's sink through
 * a RateSync into a queue that take() empties. When the graph is cut after the fps filter, each
 * queued picture carries an RgbConversion. RgbConverter then builds or reuses a matching
 * scale-and-format graph that turns that picture into RGB24.
 */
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

// avfilter_graph_parse2 names parsed filters "Parsed_<filter>_<index>", so this finds fps only as
// the first filter of the pipe's string; otherwise no cut is made.
constexpr const char* kFpsFilterName = "Parsed_fps_0";

// The rotation the program reads from a display matrix: degrees clockwise, in [0, 360).
double rotation_of(const std::int32_t* matrix) {
  double theta = 0;
  // av_display_rotation_get gives counterclockwise degrees, hence the negation.
  if (matrix != nullptr) theta = -std::round(av_display_rotation_get(matrix));
  // Wraps into [0, 360): -90 gives floor(-0.25 + 0.0025) = -1, so 270; 360 gives floor(1.0025) =
  // 1, so 0; 359 stays.
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  return theta;
}

// Creates filter `name` with `args` (or none) and links it after pad `pad` of `last`,
// which then becomes it.
bool link_next(AVFilterGraph* graph, AVFilterContext*& last, int& pad, const char* name,
               const char* args, const char* instance_name) {
  AVFilterContext* filter = nullptr;
  if (avfilter_graph_create_filter(&filter, avfilter_get_by_name(name), instance_name, args,
                                   nullptr, graph) < 0 ||
      avfilter_link(last, pad, filter, 0) < 0) {
    // On failure `last` and `pad` keep their old values; a filter already created stays in the
    // graph, which frees it.
    return false;
  }
  last = filter;
  pad = 0;
  return true;
}

// The program's autorotation: the filters that show the picture the way its display matrix
// says, linked after `last`.
bool link_rotation(AVFilterGraph* graph, AVFilterContext*& last, const std::int32_t* matrix) {
  const double theta = rotation_of(matrix);
  int pad = 0;
  // Each rotation filter is named after itself, so negotiated_alike can pair it with its twin in
  // the other graph.
  const auto add = [&](const char* name, const char* args) {
    return link_next(graph, last, pad, name, args, name);
  };
  if (std::fabs(theta - 90) < 1.0) {
    return add("transpose", matrix[3] > 0 ? "cclock_flip" : "clock");
  }
  if (std::fabs(theta - 180) < 1.0) {
    // Near 180°, each axis whose matrix entry is negative gets its own flip: both, one or neither.
    if (matrix[0] < 0 && !add("hflip", nullptr)) return false;
    if (matrix[4] < 0 && !add("vflip", nullptr)) return false;
    return true;
  }
  if (std::fabs(theta - 270) < 1.0) {
    return add("transpose", matrix[3] < 0 ? "clock_flip" : "cclock");
  }
  // Only a non-null matrix gives a nonzero angle, so the matrix reads above are guarded; 45 gives
  // "45.000000*PI/180".
  if (std::fabs(theta) > 1.0) {
    return add("rotate", fmt::format("{:f}*PI/180", theta).c_str());
  }
  if (matrix != nullptr && matrix[4] < 0) return add("vflip", nullptr);
  return true;
}

// The buffer source's arguments for pictures like `picture`.
std::string source_args(const AVFrame& picture, AVRational time_base, AVRational frame_rate) {
  AVRational aspect = picture.sample_aspect_ratio;
  // A zero denominator becomes 0/1, so the source always gets a valid rational.
  if (aspect.den == 0) aspect = {0, 1};
  std::string args = fmt::format("video_size={}x{}:pix_fmt={}:time_base={}/{}:pixel_aspect={}/{}",
                                 picture.width, picture.height, picture.format, time_base.num,
                                 time_base.den, aspect.num, aspect.den);
  if (frame_rate.num != 0 && frame_rate.den != 0) {
    args += fmt::format(":frame_rate={}/{}", frame_rate.num, frame_rate.den);
  }
  return args;
}

// The program's graph for pictures like `picture`, in its order of building: the pipe's
// filters, the source with the rotation before them, then after them the scaling to
// `scale_width` × `scale_height` (when not 0) and the format filter for `format`.
bool build_pipe_graph(const StreamFacts& facts, const AVFrame& picture, int scale_width,
                      int scale_height, const char* format, AVFilterContext*& source,
                      AVFilterContext*& sink, AVFilterGraph* graph) {
  AVFilterInOut* inputs = nullptr;
  AVFilterInOut* outputs = nullptr;
  // Only the first entry of each open list is wired below.
  if (avfilter_graph_parse2(graph, kFramePipeFilter, &inputs, &outputs) < 0) return false;
  // Frees both lists on every return from here on; the filters they point to belong to the graph.
  struct InOutFree {
    AVFilterInOut*& list;
    ~InOutFree() { avfilter_inout_free(&list); }
  } free_inputs{inputs}, free_outputs{outputs};
  if (inputs == nullptr || outputs == nullptr) return false;

  const std::string args = source_args(picture, facts.time_base, facts.frame_rate);
  // Fixed instance names make the part and whole graphs built from one picture name their filters
  // alike.
  if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"),
                                   "graph 0 input from stream 0:0", args.c_str(), nullptr,
                                   graph) < 0) {
    return false;
  }
  AVFilterContext* last = source;
  const AVPixFmtDescriptor* descriptor =
      av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
  if (descriptor == nullptr) return false;
  // Hardware-accelerated pictures skip autorotation.
  if (!(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL)) {
    const std::int32_t* matrix = facts.display_matrix ? facts.display_matrix->data() : nullptr;
    if (!link_rotation(graph, last, matrix)) return false;
  }
  if (avfilter_link(last, 0, inputs->filter_ctx, inputs->pad_idx) < 0) return false;

  if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out_0_0", nullptr,
                                   nullptr, graph) < 0) {
    return false;
  }
  last = outputs->filter_ctx;
  int pad = outputs->pad_idx;
  if (scale_width != 0 || scale_height != 0) {
    const std::string size = fmt::format("{}:{}", scale_width, scale_height);
    if (!link_next(graph, last, pad, "scale", size.c_str(), "scaler_out_0_0")) return false;
  }
  if (!link_next(graph, last, pad, "format", format, "format")) return false;
  if (avfilter_link(last, pad, sink, 0) < 0) return false;
  // Formats are negotiated here; on any false return the caller discards the partly built graph.
  return avfilter_graph_config(graph, nullptr) >= 0;
}

// Whether every filter of `part` before the format filter that feeds `part_end` has the
// output formats of the filter of the same name in `whole`.
bool negotiated_alike(AVFilterGraph* part, AVFilterGraph* whole, const AVFilterContext* part_end) {
  for (unsigned i = 0; i < part->nb_filters; ++i) {
    const AVFilterContext* filter = part->filters[i];
    // Sinks have no outputs, and the format filter feeding part_end converts to another target
    // than the whole graph's, so both are skipped.
    if (filter->nb_outputs == 0 || filter->outputs[0]->dst == part_end) continue;
    // A filter missing from `whole`, or with another number of outputs, is a mismatch.
    const AVFilterContext* twin = avfilter_graph_get_filter(whole, filter->name);
    if (twin == nullptr || twin->nb_outputs != filter->nb_outputs) return false;
    for (unsigned pad = 0; pad < filter->nb_outputs; ++pad) {
      if (twin->outputs[pad]->format != filter->outputs[pad]->format) return false;
    }
  }
  return true;
}

}  // namespace

PictureFilter::PictureFilter(StreamFacts facts)
    : facts_(std::move(facts)), sunk_(av_frame_alloc()) {}

PictureFilter::~PictureFilter() = default;

bool PictureFilter::send(std::vector<FramePtr> pictures) {
  if (!sunk_) return false;
  // Before each packet's pictures the program asks the graph for output, which lets the
  // filters finish what they can; only then are the new pictures pushed in.
  if (graph_.graph) {
    while (avfilter_graph_request_oldest(graph_.graph.get()) >= 0) collect(true);
  }
  for (FramePtr& picture : pictures) {
    // Only format, width or height trigger a new graph; other frame changes keep the current one.
    const bool changed = picture->format != input_format_ || picture->width != input_width_ ||
                         picture->height != input_height_;
    if (changed || !graph_.graph) {
      // What the old graph has ready still goes out; what it holds back is lost, as in
      // the program.
      if (graph_.graph) collect(true);
      // configure frees the old graph first, so pictures it still held are gone.
      if (!configure(*picture)) return false;
    }
    // With AV_BUFFERSRC_FLAG_PUSH the source pushes this picture on through the graph at once,
    // before the next one is added.
    if (av_buffersrc_add_frame_flags(graph_.source, picture.get(), AV_BUFFERSRC_FLAG_PUSH) < 0) {
      return false;
    }
  }
  // Without flush, an ended sink does not release the pacing's last copies; that waits for close
  // or a rebuild.
  collect(false);
  return true;
}

void PictureFilter::close(std::int64_t end_pts) {
  if (!graph_.graph) return;  // No picture was ever decoded.
  if (av_buffersrc_close(graph_.source, end_pts, AV_BUFFERSRC_FLAG_PUSH) < 0) return;
  collect(false);
  // The program then asks for output until the graph reports its end.
  for (;;) {
    const int requested = avfilter_graph_request_oldest(graph_.graph.get());
    collect(true);
    // collect runs once more after the failing request, so the EOF it then sees releases the
    // pacing's final copies.
    if (requested < 0) return;
  }
}

std::optional<PipePicture> PictureFilter::take() {
  if (ready_.empty()) return std::nullopt;
  PipePicture picture = std::move(ready_.front());
  ready_.pop_front();
  return picture;
}

bool PictureFilter::configure(const AVFrame& picture) {
  // The old graph and cut flag are cleared before anything is built.
  graph_ = {};
  cut_ = false;
  input_format_ = picture.format;
  input_width_ = picture.width;
  input_height_ = picture.height;
  // A first graph whose sink gives 1920x1080 records that size; later 1280x720 pictures get a
  // graph with scale=1920:1080.
  scale_width_ = rebuilt_ ? output_width_ : 0;
  scale_height_ = rebuilt_ ? output_height_ : 0;

  FilterChain whole;
  whole.graph.reset(avfilter_graph_alloc());
  if (!whole.graph ||
      !build_pipe_graph(facts_, picture, scale_width_, scale_height_, kFramePipePixelFormat,
                        whole.source, whole.sink, whole.graph.get())) {
    return false;
  }
  // A failed build returns before rebuilt_ is set, so the next attempt still counts as the first.
  if (!rebuilt_) {
    output_width_ = av_buffersink_get_w(whole.sink);
    output_height_ = av_buffersink_get_h(whole.sink);
  }
  rebuilt_ = true;

  // The cut: the same graph up to the fps filter, ending in the format the whole graph
  // gives the fps filter's output.
  const AVFilterContext* fps = avfilter_graph_get_filter(whole.graph.get(), kFpsFilterName);
  // Without an fps filter the format stays -1, av_get_pix_fmt_name gives null, and no cut is
  // tried.
  const int fps_format = fps != nullptr ? fps->outputs[0]->format : -1;
  const char* fps_format_name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(fps_format));
  if (fps_format_name != nullptr && fps_format != av_get_pix_fmt(kFramePipePixelFormat)) {
    FilterChain part;
    part.graph.reset(avfilter_graph_alloc());
    // The part never scales; scaling, if any, is left to RgbConverter through scale_width_ and
    // scale_height_.
    if (part.graph &&
        build_pipe_graph(facts_, picture, 0, 0, fps_format_name, part.source, part.sink,
                         part.graph.get()) &&
        negotiated_alike(part.graph.get(), whole.graph.get(), part.sink)) {
      // If the part fails to build or negotiates differently, the whole graph runs instead; that
      // is not a failure.
      graph_ = std::move(part);
      cut_ = true;
      return true;
    }
  }
  graph_ = std::move(whole);
  return true;
}

void PictureFilter::collect(bool flush) {
  for (;;) {
    const int got =
        av_buffersink_get_frame_flags(graph_.sink, sunk_.get(), AV_BUFFERSINK_FLAG_NO_REQUEST);
    if (got < 0) {
      // Any negative result ends the loop; only EOF during a flush, with pacing started, adds the
      // flushed copies of the previous picture.
      if (got == AVERROR_EOF && flush && pacing_) repeat(previous_, pacing_->flush());
      return;
    }
    PipePicture picture;
    picture.picture.reset(av_frame_alloc());
    if (!picture.picture) return;
    // Moving the reference leaves sunk_ empty for reuse without copying pixels.
    av_frame_move_ref(picture.picture.get(), sunk_.get());
    if (cut_) {
      // Records what RgbConverter needs to build the cut-off half: the current scaling, the sink's
      // time base and rate, and this picture's format and size.
      picture.conversion = RgbConversion{scale_width_,
                                         scale_height_,
                                         av_buffersink_get_time_base(graph_.sink),
                                         av_buffersink_get_frame_rate(graph_.sink),
                                         picture.picture->format,
                                         picture.picture->width,
                                         picture.picture->height};
    }
    // Pacing starts at the first picture of any graph and keeps that rate afterwards; a
    // single-stream input skips the gap before the first picture.
    if (!pacing_) pacing_.emplace(av_buffersink_get_frame_rate(graph_.sink), facts_.only_stream);
    const RateSync::Writes writes =
        pacing_->next(picture.picture->pts, av_buffersink_get_time_base(graph_.sink));
    repeat(previous_, writes.previous);
    repeat(picture, writes.current);
    // When the pacing refuses the picture, the old previous picture stays for later repeats.
    if (writes.becomes_previous) previous_ = std::move(picture);
  }
}

void PictureFilter::repeat(const PipePicture& picture, int copies) {
  // Before any picture is paced previous_ is empty and nothing is readied; each copy shares the
  // same buffers, and a copy that cannot be allocated is not readied.
  for (int i = 0; i < copies && picture.picture; ++i) {
    FramePtr copy = new_frame_reference(*picture.picture);
    if (copy) ready_.push_back(PipePicture{std::move(copy), picture.conversion});
  }
}

bool RgbConversion::operator==(const RgbConversion& other) const {
  // av_cmp_q compares by value, so 30/2 and 15/1 count as equal rates.
  return scale_width == other.scale_width && scale_height == other.scale_height &&
         av_cmp_q(time_base, other.time_base) == 0 && av_cmp_q(frame_rate, other.frame_rate) == 0 &&
         format == other.format && width == other.width && height == other.height;
}

RgbConverter::RgbConverter() : sunk_(av_frame_alloc()) {}

RgbConverter::~RgbConverter() = default;

FramePtr RgbConverter::convert(PipePicture picture) {
  if (!picture.conversion) return std::move(picture.picture);
  // The chain is rebuilt only when the conversion differs from what it was built for; otherwise
  // one graph serves the whole stream.
  const bool ready =
      (chain_.graph && built_for_ == *picture.conversion) || configure(*picture.conversion);
  // One picture is pushed and one taken straight from the sink; if the sink holds none, the result
  // is null.
  if (!ready || !sunk_ ||
      av_buffersrc_add_frame_flags(chain_.source, picture.picture.get(), AV_BUFFERSRC_FLAG_PUSH) <
          0 ||
      av_buffersink_get_frame_flags(chain_.sink, sunk_.get(), AV_BUFFERSINK_FLAG_NO_REQUEST) < 0) {
    return nullptr;
  }
  FramePtr rgb(av_frame_alloc());
  if (rgb) av_frame_move_ref(rgb.get(), sunk_.get());
  return rgb;
}

bool RgbConverter::configure(const RgbConversion& wanted) {
  chain_ = {};
  built_for_ = wanted;
  chain_.graph.reset(avfilter_graph_alloc());
  if (!chain_.graph) return false;
  AVFilterGraph* graph = chain_.graph.get();
  // Only the fields source_args reads are set; aspect 0/1 is what source_args makes of an unknown
  // one.
  AVFrame like = {};
  like.format = wanted.format;
  like.width = wanted.width;
  like.height = wanted.height;
  like.sample_aspect_ratio = {0, 1};
  const std::string args = source_args(like, wanted.time_base, wanted.frame_rate);
  if (avfilter_graph_create_filter(&chain_.source, avfilter_get_by_name("buffer"),
                                   "conversion input", args.c_str(), nullptr, graph) < 0 ||
      avfilter_graph_create_filter(&chain_.sink, avfilter_get_by_name("buffersink"), "out_0_0",
                                   nullptr, nullptr, graph) < 0) {
    return false;
  }
  AVFilterContext* last = chain_.source;
  int pad = 0;
  // Mirrors build_pipe_graph's output side, instance names included.
  if (wanted.scale_width != 0 || wanted.scale_height != 0) {
    const std::string size = fmt::format("{}:{}", wanted.scale_width, wanted.scale_height);
    if (!link_next(graph, last, pad, "scale", size.c_str(), "scaler_out_0_0")) return false;
  }
  if (!link_next(graph, last, pad, "format", kFramePipePixelFormat, "format")) return false;
  if (avfilter_link(last, pad, chain_.sink, 0) < 0) return false;
  return avfilter_graph_config(graph, nullptr) >= 0;
}

}  // namespace framora::media
