#include "media/skip_planner.h"

#include <string>
#include <utility>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <fmt/format.h>

#include "media/ffmpeg_commands.h"

namespace framora::media {

namespace {

// Pictures read but not yet placed in display order: a later packet may still come before
// them. No H.264 stream delays a picture by more than 16.
constexpr std::size_t kReorderWindow = 16;

// Pictures that must come out of the decoder as expected before any is skipped: the
// decoder settles its reordering delay on the first pictures of a stream.
constexpr std::int64_t kWarmUpPictures = 16;

}  // namespace

// The pipe's fps filter on stand-in pictures of 2 × 2 grey pixels, each carrying its own
// timestamp in `pkt_pos`, which the filter keeps on the copies it gives out.
class SkipPlanner::Shadow {
 public:
  enum class Fate { kUnsettled, kTaken, kDropped };

  static std::unique_ptr<Shadow> create(AVRational time_base, AVRational frame_rate) {
    auto shadow = std::unique_ptr<Shadow>(new Shadow());
    shadow->graph_.reset(avfilter_graph_alloc());
    shadow->stand_in_.reset(av_frame_alloc());
    shadow->given_.reset(av_frame_alloc());
    AVFilterGraph* graph = shadow->graph_.get();
    AVFrame* stand_in = shadow->stand_in_.get();
    if (graph == nullptr || stand_in == nullptr || !shadow->given_) return nullptr;
    stand_in->format = AV_PIX_FMT_GRAY8;
    stand_in->width = 2;
    stand_in->height = 2;
    if (av_frame_get_buffer(stand_in, 0) < 0) return nullptr;

    std::string args = fmt::format("video_size=2x2:pix_fmt={}:time_base={}/{}:pixel_aspect=1/1",
                                   static_cast<int>(AV_PIX_FMT_GRAY8), time_base.num,
                                   time_base.den);
    if (frame_rate.num != 0 && frame_rate.den != 0) {
      args += fmt::format(":frame_rate={}/{}", frame_rate.num, frame_rate.den);
    }
    AVFilterInOut* inputs = nullptr;
    AVFilterInOut* outputs = nullptr;
    bool built =
        avfilter_graph_parse2(graph, kFramePipeFilter, &inputs, &outputs) >= 0 &&
        inputs != nullptr && outputs != nullptr &&
        avfilter_graph_create_filter(&shadow->source_, avfilter_get_by_name("buffer"), "in",
                                     args.c_str(), nullptr, graph) >= 0 &&
        avfilter_graph_create_filter(&shadow->sink_, avfilter_get_by_name("buffersink"), "out",
                                     nullptr, nullptr, graph) >= 0 &&
        avfilter_link(shadow->source_, 0, inputs->filter_ctx, inputs->pad_idx) >= 0 &&
        avfilter_link(outputs->filter_ctx, outputs->pad_idx, shadow->sink_, 0) >= 0 &&
        avfilter_graph_config(graph, nullptr) >= 0;
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!built) return nullptr;
    return shadow;
  }

  // The next picture in display order. False when the filter fails.
  bool add(std::int64_t pts) {
    FramePtr picture(av_frame_alloc());
    if (!picture || av_frame_ref(picture.get(), stand_in_.get()) < 0) return false;
    picture->pts = pts;
    picture->pkt_pos = pts;
    if (av_buffersrc_add_frame_flags(source_, picture.get(), AV_BUFFERSRC_FLAG_PUSH) < 0) {
      return false;
    }
    // The filter gives out what it can; when it asks for more, it has let go of every
    // picture but the last one pushed, so their fates are settled.
    int result = 0;
    while ((result = av_buffersink_get_frame(sink_, given_.get())) >= 0) {
      const auto found = fates_.find(given_->pkt_pos);
      if (found != fates_.end()) found->second = Fate::kTaken;
      av_frame_unref(given_.get());
    }
    if (result != AVERROR(EAGAIN)) return false;
    for (auto& [settled_pts, fate] : fates_) {
      if (fate == Fate::kUnsettled && settled_pts != pts) fate = Fate::kDropped;
    }
    fates_[pts] = Fate::kUnsettled;
    return true;
  }

  // The fate of the picture at `pts`, forgotten once settled.
  Fate fate_of(std::int64_t pts) {
    const auto found = fates_.find(pts);
    if (found == fates_.end()) return Fate::kUnsettled;
    const Fate fate = found->second;
    if (fate != Fate::kUnsettled) fates_.erase(found);
    return fate;
  }

 private:
  Shadow() = default;

  FilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;  // Owned by graph_.
  AVFilterContext* sink_ = nullptr;    // Owned by graph_.
  FramePtr stand_in_;
  FramePtr given_;
  std::map<std::int64_t, Fate> fates_;  // Of the pictures pushed and not yet asked about.
};

std::unique_ptr<SkipPlanner> SkipPlanner::create(const AVFormatContext& format,
                                                 const AVStream& stream,
                                                 const AVCodecContext& decoder,
                                                 AVRational frame_rate, std::int64_t offset) {
  // The H.264 and HEVC decoders leave out a picture that nothing refers to (H.264's
  // nal_ref_idc 0, HEVC's sub-layer non-reference pictures) when told so for its packet,
  // also with frame threads (the setting travels with each packet to its thread). The
  // others cannot: VP9's and AV1's decoders have no such per-picture skip (dav1d takes
  // the setting once, at the start), MPEG-2 in AVI and Motion JPEG carry no presentation
  // timestamps, or have no picture that others refer to.
  if (decoder.codec_id != AV_CODEC_ID_H264 && decoder.codec_id != AV_CODEC_ID_HEVC) {
    return nullptr;
  }
  // The program moves the timestamps of such formats as it reads them.
  if ((format.iformat->flags & AVFMT_TS_DISCONT) || stream.pts_wrap_bits < 64) return nullptr;
  const AVFieldOrder fields = stream.codecpar->field_order;
  if (fields != AV_FIELD_PROGRESSIVE && fields != AV_FIELD_UNKNOWN) return nullptr;
  std::unique_ptr<Shadow> shadow = Shadow::create(stream.time_base, frame_rate);
  if (!shadow) return nullptr;
  return std::unique_ptr<SkipPlanner>(new SkipPlanner(std::move(shadow), offset));
}

SkipPlanner::SkipPlanner(std::unique_ptr<Shadow> shadow, std::int64_t offset)
    : shadow_(std::move(shadow)), offset_(offset) {}

SkipPlanner::~SkipPlanner() = default;

void SkipPlanner::read(const AVPacket& packet) {
  // A packet the decoder drops after decoding (before an edit list's start) or that holds
  // nothing gives no picture of the stream.
  if ((packet.flags & AV_PKT_FLAG_DISCARD) || packet.size == 0) {
    read_.push_back(std::nullopt);
    return;
  }
  if (packet.pts == AV_NOPTS_VALUE) stop_skipping();
  const std::int64_t pts = packet.pts + offset_;
  read_.push_back(pts);
  if (!shadow_) return;
  // A picture placed before one already fed, or two with one timestamp: the display order
  // is not what the shadow was told.
  if ((last_fed_ != AV_NOPTS_VALUE && pts <= last_fed_) || unsettled_.count(pts) != 0) {
    stop_skipping();
    return;
  }
  unsettled_.insert(pts);
  feed_settled(false);
}

void SkipPlanner::read_all() { feed_settled(true); }

void SkipPlanner::feed_settled(bool all) {
  while (shadow_ && !unsettled_.empty() && (all || unsettled_.size() > kReorderWindow)) {
    last_fed_ = *unsettled_.begin();
    unsettled_.erase(unsettled_.begin());
    if (!shadow_->add(last_fed_)) stop_skipping();
  }
}

bool SkipPlanner::may_skip(const AVPacket& packet) {
  std::optional<std::int64_t> expected;
  if (!read_.empty()) {
    expected = read_.front();
    read_.pop_front();
  }
  if (!expected) return false;  // Not a picture the decoder gives: decoded and dropped by it.
  if (packet.pts != *expected) stop_skipping();  // The program corrected the timestamp.
  if (!shadow_) return false;
  const bool skip = shadow_->fate_of(*expected) == Shadow::Fate::kDropped &&
                    checked_ >= kWarmUpPictures;
  if (!awaited_.emplace(*expected, skip).second) stop_skipping();
  return skip && shadow_;
}

void SkipPlanner::decoded(const AVFrame& picture, std::int64_t best_effort) {
  if (!shadow_) return;
  const bool damaged = picture.decode_error_flags != 0 || (picture.flags & AV_FRAME_FLAG_CORRUPT);
  // The picture must be the earliest one awaited, or come after pictures left out.
  auto found = awaited_.find(picture.pts);
  bool in_order = found != awaited_.end() && picture.pts == best_effort;
  for (auto it = awaited_.begin(); in_order && it != found; ++it) in_order = it->second;
  if (damaged || !in_order) {
    stop_skipping();
    return;
  }
  awaited_.erase(awaited_.begin(), ++found);
  ++checked_;
}

void SkipPlanner::stop_skipping() {
  shadow_.reset();
  awaited_.clear();
  unsettled_.clear();
}

}  // namespace framora::media
