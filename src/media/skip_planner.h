// Which pictures need not be decoded at all: those the pipe's 15-per-second sampling will
// not take and that no other picture refers to.
//
// The sampling is the fps filter's, and it decides about a picture only from the
// timestamps of that picture and the ones around it, never from its pixels. So a shadow of
// the same filter, fed the packets' timestamps in display order on tiny stand-in pictures,
// makes the same choice before anything is decoded. The packets are read some way ahead of
// the decoder, so that each picture's successor in display order is known when the packet
// is sent. A packet whose picture the shadow dropped goes to the decoder marked as
// discardable if nothing refers to it (the decoder's own non-reference skip), so a
// reference picture is still decoded and no other picture changes.
//
// The shadow holds only while the decoder gives exactly the pictures of the packets in
// timestamp order, each with its packet's timestamp. That is checked on every picture the
// decoder gives, and for a while from the start before anything is skipped; from the first
// surprise on (a picture out of order or missing, a timestamp the program had to guess or
// correct, a damaged picture, a packet the decoder rejects, new stream parameters) every
// picture of the rest of the stream is decoded, as the program does.
#ifndef FRAMORA_MEDIA_SKIP_PLANNER_H_
#define FRAMORA_MEDIA_SKIP_PLANNER_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "media/libav.h"

namespace framora::media {

// One stream's planner. Used by the thread that decodes.
class SkipPlanner {
 public:
  // Packets to read ahead of the decoder: the display order of a picture is known once
  // this many later packets were read (H.264 reorders 16 pictures at most).
  static constexpr int kLookahead = 24;

  // A planner for `stream` of `format`, decoded by `decoder`, or null when its pictures
  // cannot be skipped safely: a codec whose decoder cannot leave single pictures out, a
  // format whose timestamps the program may move (discontinuous or wrapping ones), field
  // pictures. `offset` is what the program adds to every timestamp (stream time base).
  static std::unique_ptr<SkipPlanner> create(const AVFormatContext& format,
                                             const AVStream& stream,
                                             const AVCodecContext& decoder, AVRational frame_rate,
                                             std::int64_t offset);
  ~SkipPlanner();
  SkipPlanner(const SkipPlanner&) = delete;
  SkipPlanner& operator=(const SkipPlanner&) = delete;

  // A packet of the stream was read, as demuxed, `kLookahead` or fewer packets before it
  // is sent. In decode order.
  void read(const AVPacket& packet);
  // The file has no more packets.
  void read_all();
  // The oldest packet read is about to be sent, with the program's timestamps. Returns
  // whether the decoder may leave its picture out when nothing refers to it.
  bool may_skip(const AVPacket& packet);
  // The decoder gave `picture`; `best_effort` is the timestamp the program stamps on it.
  void decoded(const AVFrame& picture, std::int64_t best_effort);
  // The decoder rejected a packet, or failed.
  void rejected() { stop_skipping(); }

  // Whether pictures may still be skipped.
  bool skipping() const { return shadow_ != nullptr; }

 private:
  class Shadow;
  SkipPlanner(std::unique_ptr<Shadow> shadow, std::int64_t offset);
  // Feeds the shadow every timestamp whose place in display order is settled.
  void feed_settled(bool all);
  void stop_skipping();

  std::unique_ptr<Shadow> shadow_;  // Null once skipping has stopped.
  const std::int64_t offset_;
  // Timestamps (with the offset) of packets read and not yet fed to the shadow.
  std::multiset<std::int64_t> unsettled_;
  // The packets read and not yet sent, in order: their timestamp with the offset, or
  // nothing for one that gives no picture the program keeps.
  std::deque<std::optional<std::int64_t>> read_;
  std::int64_t last_fed_ = AV_NOPTS_VALUE;
  // Pictures sent and not yet given back, by timestamp: whether their skip was asked.
  std::map<std::int64_t, bool> awaited_;
  std::int64_t checked_ = 0;  // Pictures that came out as expected.
};

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_SKIP_PLANNER_H_
