// The input half of the frame pipe's FFmpeg, in this process: a video file demuxed and its
// picture stream decoded, with the timestamps the ffmpeg program would give each picture.
//
// The program picks one picture stream, shifts every timestamp by the file's start time,
// replaces each packet's decoding timestamp by its own running estimate before decoding,
// stamps each decoded picture with the decoder's best-effort timestamp, and at the end of
// the stream tells the filters where it ends (the last picture's timestamp plus its
// duration). The fps filter turns exactly these numbers into the pipe's pictures, so they
// are reproduced here step by step, rounding included. What the program does on streams it
// ignores, or with options the frame pipe does not use, is left out.
#ifndef FRAMORA_MEDIA_INPUT_DECODER_H_
#define FRAMORA_MEDIA_INPUT_DECODER_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/libav.h"
#include "media/skip_planner.h"
#include "media/stream_input.h"

namespace framora::media {

// What the filter side needs to know of the chosen picture stream.
struct StreamFacts {
  AVRational time_base = {0, 1};   // Of the stream's timestamps, and of the decoded pictures.
  AVRational frame_rate = {0, 1};  // The guessed rate the filters are told; 0/1 if unknown.
  std::optional<std::array<std::int32_t, 9>> display_matrix;  // The stream's, if any.
  bool only_stream = false;  // The file holds no other stream (see RateSync).
};

// How much of a stream was decoded.
struct DecodeTally {
  std::int64_t pictures = 0;  // Packets of the stream that hold a picture the decoder gives.
  std::int64_t decoded = 0;   // Pictures the decoder gave.
};

// One decoded input. Not thread-safe: one thread uses it; only `stop` may come from another.
class InputDecoder {
 public:
  // Opens `path` and its decoder. Returns null when the file cannot be opened, holds no
  // picture stream or its decoder cannot start: the ffmpeg program then writes nothing.
  // `stop`, if given, is polled while reading the file; once it is set reading ends as if
  // the file had. It must outlive the decoder.
  static std::unique_ptr<InputDecoder> open(const std::string& path, const std::atomic<bool>* stop);
  ~InputDecoder();
  InputDecoder(const InputDecoder&) = delete;
  InputDecoder& operator=(const InputDecoder&) = delete;

  const StreamFacts& facts() const { return facts_; }

  // Decodes one packet (or drains the decoder once at the end of the file) and appends the
  // pictures that came out of the decoder, in display order, each with its pts set as the
  // program sets it. Returns false when the stream has ended. Read errors end the file; a
  // packet the decoder rejects is skipped, as the program does. Where it is safe, a picture
  // that the pipe's sampling will not take and that no other picture refers to is not
  // decoded (skip_planner.h); the pictures given stay those the pipe takes.
  bool step(std::vector<FramePtr>& pictures);

  // Whether the stream ended normally (the decoder drained), rather than by a failure
  // that stops the program at once (out of memory).
  bool ended_normally() const { return state_ == State::kEnded; }

  // Where the stream ends, in the stream's time base: the position the program passes to
  // the filters with the end of the stream. REQUIRES: ended_normally().
  std::int64_t end_pts() const { return end_pts_; }

  // How much was decoded so far.
  const DecodeTally& tally() const { return tally_; }

 private:
  InputDecoder() = default;
  // The next packet of the stream, as demuxed, or null at the end of the file. Reads ahead
  // of the decoder while the planner needs it.
  PacketPtr next_packet();
  // The program's adjustments of a demuxed packet's timestamps.
  void adjust_timestamps(AVPacket& packet);
  // One packet through the decoder, or one draining call at the end (`packet` null).
  void decode_packet(AVPacket* packet, std::vector<FramePtr>& pictures);
  // One send/receive on the decoder. Returns the library's code.
  int decode_once(AVPacket* packet, bool at_end, bool& got_picture, std::int64_t& duration,
                  bool& failed, std::vector<FramePtr>& pictures);

  std::unique_ptr<StreamInput> stream_input_;  // For a named pipe or a device; else null.
  FormatContextPtr format_;                    // Closed before stream_input_.
  CodecContextPtr decoder_;
  AVStream* stream_ = nullptr;  // Owned by format_.
  PacketPtr packet_;            // The packet being demuxed.
  std::deque<PacketPtr> ahead_;  // Packets of the stream read and not yet decoded.
  bool read_all_ = false;        // The file has no more packets.
  std::unique_ptr<SkipPlanner> planner_;  // Null where no picture may be skipped.
  DecodeTally tally_;
  PacketPtr sent_;              // The reference handed to the decoder.
  FramePtr decoded_;
  StreamFacts facts_;
  enum class State { kReading, kDraining, kEnded, kAborted };
  State state_ = State::kReading;

  // The program's bookkeeping, in microseconds unless said otherwise.
  std::int64_t ts_offset_ = 0;  // Added to every timestamp: minus the file's start time.
  std::int64_t last_ts_ = AV_NOPTS_VALUE;
  bool saw_first_ts_ = false;
  bool wrap_correction_done_ = false;
  std::int64_t packets_ = 0;
  std::int64_t dts_ = 0;
  std::int64_t next_dts_ = AV_NOPTS_VALUE;
  std::int64_t pts_ = 0;
  std::int64_t next_pts_ = AV_NOPTS_VALUE;
  std::deque<std::int64_t> drain_dts_;     // In the stream's time base.
  std::int64_t end_pts_ = AV_NOPTS_VALUE;  // In the stream's time base.
};

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_INPUT_DECODER_H_
