/*
 * Demuxes one file, decodes its chosen picture stream and gives each decoded picture the timestamp
 * the ffmpeg program would give it. open() picks the stream, discards every other one, opens a
 * software decoder with at most two threads, records the StreamFacts and creates the skip planner.
 * The caller then calls step() until it returns false. While packets remain, each step takes one
 * packet from next_packet(), passes it through adjust_timestamps() and decodes it. When packets
 * run out, steps drain the decoder until it reports its end, which sets end_pts_. The microsecond
 * counters dts_, pts_, next_dts_ and next_pts_ carry the running estimates from one packet and
 * drain call to the next.
 */
#include "media/input_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/cpu.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

namespace framora::media {

namespace {

// The program's limits on timestamp jumps, in seconds (its defaults, kept as its types).
constexpr float kDtsDeltaThreshold = 10;         // Formats with discontinuities (MPEG-TS).
// 3600 * 30 is 108,000 seconds, so only a jump of more than 30 hours counts as wrong;
// kDtsDeltaThreshold allows 10,000,000 µs.
constexpr float kDtsErrorThreshold = 3600 * 30;  // Other formats: a timestamp this far is wrong.

// AV_TIME_BASE is 1,000,000, so this time base counts microseconds. av_rescale_q rounds to the
// nearest value: 180000 in 1/90000 gives 2,000,000.
constexpr AVRational kMicroseconds = {1, AV_TIME_BASE};

std::int64_t to_microseconds(std::int64_t value, AVRational time_base) {
  return av_rescale_q(value, time_base, kMicroseconds);
}
std::int64_t from_microseconds(std::int64_t value, AVRational time_base) {
  return av_rescale_q(value, kMicroseconds, time_base);
}

// Used as libavformat's interrupt callback, where a nonzero answer makes a blocking read give up.
extern "C" int stop_requested(void* flag) {
  return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
}

// The program's choice among the decoder's formats: the first one that needs no hardware.
extern "C" AVPixelFormat first_software_format(AVCodecContext* /*context*/,
                                               const AVPixelFormat* formats) {
  // When every offered format needs hardware, the loop stops on AV_PIX_FMT_NONE and returns that.
  const AVPixelFormat* format = formats;
  for (; *format != AV_PIX_FMT_NONE; ++format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(*format);
    if (!(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL)) break;
  }
  return *format;
}

// The decoder's own threads. The program asks for one per core and one more, up to 16;
// each holds a picture in flight (4.5 MB at 1080p with the decoder's tables), and in this
// process they count against the run's memory, so there are two at most: with the filters
// and the run's thread beside them, two keep two cores busy. The pictures are the same
// with any number of threads, except where a stream is damaged: what the decoder makes of
// the lost parts depends on how many pictures it decodes at once.
int decoder_threads(const AVStream& stream) {
  // With 8 cores the program would ask for 9 threads; here that becomes 2. With one core it stays
  // 1.
  constexpr int kMaxThreads = 2;
  if (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) return 1;  // As the program does.
  const int cores = av_cpu_count();
  const int program_threads = cores > 1 ? std::min(cores + 1, 16) : 1;
  return std::min(program_threads, kMaxThreads);
}

// The picture stream the program maps to its output: the largest picture, a stream marked
// as default counting 5 million pixels more; cover pictures count as 1 pixel.
int choose_stream(const AVFormatContext& format) {
  // Example: a 1920×1080 default stream scores 2,073,600 + 5,000,000 = 7,073,600. A stream flagged
  // with new packets gains 100,000,000. A cover picture scores 1, so it wins only over streams
  // that score nothing. Because the comparison is strict, ties keep the earlier stream. When no
  // stream scores above 0, -1 is returned.
  long best_score = 0;
  int best = -1;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream* stream = format.streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    long score = long{stream->codecpar->width} * stream->codecpar->height +
                 100000000L * !!(stream->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS) +
                 5000000L * !!(stream->disposition & AV_DISPOSITION_DEFAULT);
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) score = 1;
    if (score > best_score) {
      best_score = score;
      best = static_cast<int>(i);
    }
  }
  return best;
}

}  // namespace

std::unique_ptr<InputDecoder> InputDecoder::open(const std::string& path,
                                                 const std::atomic<bool>* stop) {
  silence_libav_log();
  std::unique_ptr<InputDecoder> input(new InputDecoder());

  AVFormatContext* format = avformat_alloc_context();
  if (format == nullptr) return nullptr;
  // For a named pipe or a device, the demuxer reads through StreamInput's own I/O context. That
  // input belongs to `input` and is freed with it on every early return.
  if (is_stream_path(path)) {
    input->stream_input_ = StreamInput::open(path, stop);
    if (!input->stream_input_) {
      avformat_free_context(format);
      return nullptr;
    }
    format->pb = input->stream_input_->context();
  }
  if (stop != nullptr) {
    format->interrupt_callback.callback = stop_requested;
    format->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(stop);
  }
  AVDictionary* format_options = nullptr;
  // AV_DICT_DONT_OVERWRITE keeps any value already present in the dictionary.
  av_dict_set(&format_options, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
  const int opened = avformat_open_input(&format, path.c_str(), nullptr, &format_options);
  av_dict_free(&format_options);
  if (opened < 0) return nullptr;  // The library freed the context.
  // From here the context belongs to format_, so the later early returns free it along with
  // `input`.
  input->format_.reset(format);
  if (avformat_find_stream_info(format, nullptr) < 0) return nullptr;

  const int index = choose_stream(*format);
  if (index < 0) return nullptr;
  // Discarding every other stream keeps av_read_frame from returning their packets. The packets
  // skipped in next_packet are a second guard.
  for (unsigned i = 0; i < format->nb_streams; ++i) format->streams[i]->discard = AVDISCARD_ALL;
  AVStream* stream = format->streams[index];
  stream->discard = AVDISCARD_NONE;
  input->stream_ = stream;
  // The file's start_time is in AV_TIME_BASE units, so ts_offset_ is in microseconds. For example,
  // a start of 1.4 s gives -1,400,000.
  if (format->start_time != AV_NOPTS_VALUE) input->ts_offset_ = -format->start_time;

  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  input->decoder_.reset(avcodec_alloc_context3(codec));
  AVCodecContext* decoder = input->decoder_.get();
  if (decoder == nullptr || avcodec_parameters_to_context(decoder, stream->codecpar) < 0) {
    return nullptr;
  }
  decoder->framerate = stream->avg_frame_rate;
  decoder->get_format = first_software_format;
  decoder->pkt_timebase = stream->time_base;
  AVDictionary* decoder_options = nullptr;
  // The decoder takes its thread count from this option.
  av_dict_set_int(&decoder_options, "threads", decoder_threads(*stream), 0);
  const int decoder_opened = avcodec_open2(decoder, codec, &decoder_options);
  av_dict_free(&decoder_options);
  if (decoder_opened < 0) return nullptr;

  input->packet_.reset(av_packet_alloc());
  input->sent_.reset(av_packet_alloc());
  input->decoded_.reset(av_frame_alloc());
  if (!input->packet_ || !input->sent_ || !input->decoded_) return nullptr;

  StreamFacts& facts = input->facts_;
  facts.time_base = stream->time_base;
  facts.frame_rate = av_guess_frame_rate(format, stream, nullptr);
  std::size_t matrix_size = 0;
  const std::uint8_t* matrix =
      av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrix_size);
  // The copy is made only when the side data holds at least nine 32-bit values, 36 bytes.
  if (matrix != nullptr && matrix_size >= sizeof(std::int32_t) * 9) {
    facts.display_matrix.emplace();
    std::memcpy(facts.display_matrix->data(), matrix, sizeof(std::int32_t) * 9);
  }
  facts.only_stream = format->nb_streams == 1;
  // The planner receives the start offset in the stream's time base. For example, -1,400,000 µs
  // becomes -126,000 ticks in 1/90000.
  input->planner_ =
      SkipPlanner::create(*format, *stream, *decoder, facts.frame_rate,
                          from_microseconds(input->ts_offset_, stream->time_base));
  return input;
}

InputDecoder::~InputDecoder() = default;

PacketPtr InputDecoder::next_packet() {
  // While the planner skips, it needs to see kLookahead packets beyond the one being decoded.
  // Otherwise one packet is read at a time.
  const std::size_t wanted =
      planner_ && planner_->skipping() ? SkipPlanner::kLookahead + 1 : std::size_t{1};
  while (!read_all_ && ahead_.size() < wanted) {
    if (av_read_frame(format_.get(), packet_.get()) < 0) {
      // The end of the file, or a read error, which the program takes for the end.
      read_all_ = true;
      if (planner_) planner_->read_all();
      break;
    }
    if (packet_->stream_index != stream_->index) {
      av_packet_unref(packet_.get());
      continue;
    }
    PacketPtr kept(av_packet_alloc());
    if (!kept) {
      av_packet_unref(packet_.get());
      // Returning null here leaves state_ at kAborted, which step() tells apart from the end of
      // the file.
      state_ = State::kAborted;
      return nullptr;
    }
    av_packet_move_ref(kept.get(), packet_.get());
    if (planner_) planner_->read(*kept);
    ahead_.push_back(std::move(kept));
  }
  if (ahead_.empty()) return nullptr;
  PacketPtr packet = std::move(ahead_.front());
  ahead_.pop_front();
  return packet;
}

bool InputDecoder::step(std::vector<FramePtr>& pictures) {
  if (state_ == State::kReading) {
    if (PacketPtr packet = next_packet()) {
      adjust_timestamps(*packet);
      const bool skip = planner_ && planner_->may_skip(*packet);
      // AVDISCARD_NONREF lets the decoder drop this packet's picture only if no other picture
      // refers to it. The value is reset for every packet.
      decoder_->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
      if (packet->size != 0 && !(packet->flags & AV_PKT_FLAG_DISCARD)) ++tally_.pictures;
      decode_packet(packet.get(), pictures);
      return state_ == State::kReading;
    }
    if (state_ == State::kAborted) return false;
    // Once the packets run out, draining starts in this same call.
    state_ = State::kDraining;
  }
  // Each draining call gives at most one picture. The call that meets the decoder's end sets
  // kEnded, so step() returns false.
  if (state_ == State::kDraining) decode_packet(nullptr, pictures);
  return state_ == State::kDraining;
}

void InputDecoder::adjust_timestamps(AVPacket& packet) {
  const AVFormatContext& format = *format_;
  const AVRational time_base = stream_->time_base;
  const bool discontinuous = format.iformat->flags & AVFMT_TS_DISCONT;
  const int wrap_bits = stream_->pts_wrap_bits;

  // Timestamps that wrapped around before the start time.
  if (!wrap_correction_done_ && format.start_time != AV_NOPTS_VALUE && wrap_bits < 64) {
    // The correction runs on the first packet and repeats on each next one for as long as a
    // timestamp needed correcting. Example: with 33 wrap bits and a start of 0, half is 2^32, so a
    // dts of 2^33 − 3000 becomes −3000.
    if (next_dts_ == AV_NOPTS_VALUE && ts_offset_ == -format.start_time && discontinuous) {
      // The start time of the streams actually read, not of the whole file.
      std::int64_t new_start_time = std::numeric_limits<std::int64_t>::max();
      // Only the chosen stream is not discarded, so its start time is the candidate. It replaces
      // the file's start only when it is later.
      for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream* stream = format.streams[i];
        if (stream->discard == AVDISCARD_ALL || stream->start_time == AV_NOPTS_VALUE) continue;
        new_start_time =
            std::min(new_start_time, to_microseconds(stream->start_time, stream->time_base));
      }
      if (new_start_time > format.start_time) ts_offset_ = -new_start_time;
    }
    const std::int64_t start = from_microseconds(format.start_time, time_base);
    const std::int64_t wrapped = start + static_cast<std::int64_t>(1ULL << wrap_bits);
    wrap_correction_done_ = true;
    const std::int64_t half = start + (1LL << (wrap_bits - 1));
    if (wrapped > start && packet.dts != AV_NOPTS_VALUE && packet.dts > half) {
      packet.dts -= static_cast<std::int64_t>(1ULL << wrap_bits);
      wrap_correction_done_ = false;
    }
    if (wrapped > start && packet.pts != AV_NOPTS_VALUE && packet.pts > half) {
      packet.pts -= static_cast<std::int64_t>(1ULL << wrap_bits);
      wrap_correction_done_ = false;
    }
  }

  // The stream's global side data goes with its first packet, except the display matrix.
  if (++packets_ == 1) {
    for (int i = 0; i < stream_->nb_side_data; ++i) {
      const AVPacketSideData& side = stream_->side_data[i];
      if (side.type == AV_PKT_DATA_DISPLAYMATRIX) continue;
      if (av_packet_get_side_data(&packet, side.type, nullptr) != nullptr) continue;
      std::uint8_t* copy = av_packet_new_side_data(&packet, side.type, side.size);
      if (copy != nullptr) std::memcpy(copy, side.data, side.size);
    }
  }

  const std::int64_t offset = from_microseconds(ts_offset_, time_base);
  if (packet.dts != AV_NOPTS_VALUE) packet.dts += offset;
  if (packet.pts != AV_NOPTS_VALUE) packet.pts += offset;

  // shift also moves ts_offset_, so every later packet is shifted by the same amount. It is only
  // called when the packet's dts is known.
  const auto shift = [&](std::int64_t delta) {
    ts_offset_ -= delta;
    packet.dts -= from_microseconds(delta, time_base);
    if (packet.pts != AV_NOPTS_VALUE) packet.pts -= from_microseconds(delta, time_base);
  };
  const auto dts_microseconds = [&] {
    return av_rescale_q_rnd(packet.dts, time_base, kMicroseconds,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  };
  std::int64_t packet_dts = dts_microseconds();
  // A jump between the file's streams, in formats that allow discontinuities.
  if (packet_dts != AV_NOPTS_VALUE && next_dts_ == AV_NOPTS_VALUE && discontinuous &&
      last_ts_ != AV_NOPTS_VALUE) {
    const std::int64_t delta = packet_dts - last_ts_;
    if (delta < -1LL * kDtsDeltaThreshold * AV_TIME_BASE ||
        delta > 1LL * kDtsDeltaThreshold * AV_TIME_BASE) {
      shift(delta);
    }
  }
  // The dts is recomputed because a shift may have changed it.
  packet_dts = dts_microseconds();
  if (packet_dts != AV_NOPTS_VALUE && next_dts_ != AV_NOPTS_VALUE) {
    std::int64_t delta = packet_dts - next_dts_;
    // In discontinuous formats, a dts more than 10 s off the prediction is shifted, and so is one
    // more than 0.1 s behind the larger of pts_ and dts_. In other formats a timestamp more than
    // 108,000 s off is dropped instead of shifted.
    if (discontinuous) {
      if (delta < -1LL * kDtsDeltaThreshold * AV_TIME_BASE ||
          delta > 1LL * kDtsDeltaThreshold * AV_TIME_BASE ||
          packet_dts + AV_TIME_BASE / 10 < std::max(pts_, dts_)) {
        shift(delta);
      }
    } else {
      if (delta < -1LL * kDtsErrorThreshold * AV_TIME_BASE ||
          delta > 1LL * kDtsErrorThreshold * AV_TIME_BASE) {
        packet.dts = AV_NOPTS_VALUE;
      }
      if (packet.pts != AV_NOPTS_VALUE) {
        delta = to_microseconds(packet.pts, time_base) - next_dts_;
        if (delta < -1LL * kDtsErrorThreshold * AV_TIME_BASE ||
            delta > 1LL * kDtsErrorThreshold * AV_TIME_BASE) {
          packet.pts = AV_NOPTS_VALUE;
        }
      }
    }
  }
  // last_ts_ keeps the adjusted dts for the next packet's jump check.
  if (packet.dts != AV_NOPTS_VALUE) last_ts_ = to_microseconds(packet.dts, time_base);
}

void InputDecoder::decode_packet(AVPacket* packet, std::vector<FramePtr>& pictures) {
  const AVRational time_base = stream_->time_base;
  AVCodecContext& decoder = *decoder_;
  // Example: has_b_frames 2 at 25 pictures per second gives a first dts_ of −2 × 1,000,000 / 25 =
  // −80,000 µs.
  if (!saw_first_ts_) {
    // The first decoding timestamp is guessed from the reordering delay.
    dts_ = stream_->avg_frame_rate.num != 0
               ? static_cast<std::int64_t>(-decoder.has_b_frames * AV_TIME_BASE /
                                           av_q2d(stream_->avg_frame_rate))
               : 0;
    pts_ = 0;
    saw_first_ts_ = true;
  }
  if (next_dts_ == AV_NOPTS_VALUE) next_dts_ = dts_;
  if (next_pts_ == AV_NOPTS_VALUE) next_pts_ = pts_;
  av_packet_unref(sent_.get());
  if (packet != nullptr && av_packet_ref(sent_.get(), packet) < 0) {
    state_ = State::kAborted;
    return;
  }
  // A packet's own dts resets both estimates, in microseconds.
  if (packet != nullptr && packet->dts != AV_NOPTS_VALUE) {
    next_dts_ = dts_ = to_microseconds(packet->dts, time_base);
  }

  bool drained = false;
  bool repeating = false;
  for (;;) {
    std::int64_t duration_dts = 0;
    std::int64_t duration_pts = 0;
    bool got_picture = false;
    bool failed = false;
    // Each pass starts from the predicted values, so a repeated receive sees the same estimate.
    // The call that ends the drain therefore leaves pts_ just past the last picture.
    pts_ = next_pts_;
    dts_ = next_dts_;
    // Only the first pass sends the packet. Repeats pass null without at_end, which means receive
    // only.
    const int result = decode_once(repeating ? nullptr : sent_.get(), packet == nullptr,
                                   got_picture, duration_pts, failed, pictures);
    if (!repeating || packet == nullptr || got_picture) {
      if (packet != nullptr && packet->duration != 0) {
        duration_dts = to_microseconds(packet->duration, time_base);
      } else if (decoder.framerate.num != 0 && decoder.framerate.den != 0) {
        const AVCodecParserContext* parser = av_stream_get_parser(stream_);
        const int ticks = parser != nullptr ? parser->repeat_pict + 1 : decoder.ticks_per_frame;
        duration_dts = std::int64_t{AV_TIME_BASE} * decoder.framerate.den * ticks /
                       decoder.framerate.num / decoder.ticks_per_frame;
      }
      if (dts_ != AV_NOPTS_VALUE && duration_dts != 0) {
        next_dts_ += duration_dts;
      } else {
        // An unknown duration or dts leaves no prediction. The next decode_packet then seeds
        // next_dts_ from dts_ again.
        next_dts_ = AV_NOPTS_VALUE;
      }
    }
    if (got_picture) {
      // The picture's own duration is in the stream's time base and is used when positive.
      // Otherwise the dts step is used.
      next_pts_ += duration_pts > 0 ? to_microseconds(duration_pts, time_base) : duration_dts;
    }
    av_packet_unref(sent_.get());
    if (result == AVERROR_EOF) {
      // The decoder reports its end only while draining.
      drained = true;
      break;
    }
    if (result < 0) {
      // A packet the decoder rejects is skipped. Any other failure stops the program at
      // once, without flushing its filters.
      if (!failed) state_ = State::kAborted;
      break;
    }
    // At the end the decoder gives one picture per call.
    if (!got_picture || packet == nullptr) break;
    repeating = true;
  }
  // Example: a last picture at 9,960,000 µs lasting 40,000 µs leaves pts_ at 10,000,000, which
  // becomes 128000 in a 1/12800 time base.
  if (packet == nullptr && drained && state_ == State::kDraining) {
    end_pts_ = av_rescale_q_rnd(pts_, kMicroseconds, time_base,
                                static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    state_ = State::kEnded;
  }
}

int InputDecoder::decode_once(AVPacket* packet, bool at_end, bool& got_picture,
                              std::int64_t& duration, bool& failed,
                              std::vector<FramePtr>& pictures) {
  const AVRational time_base = stream_->time_base;
  AVCodecContext& decoder = *decoder_;
  // An empty packet is passed over, except while draining.
  if (!at_end && packet != nullptr && packet->size == 0) return 0;
  // The program decodes with its own estimate of the decoding timestamp.
  const std::int64_t dts =
      dts_ != AV_NOPTS_VALUE ? from_microseconds(dts_, time_base) : AV_NOPTS_VALUE;
  if (packet != nullptr) packet->dts = dts;
  // Each draining call queues its estimate, and pictures that come without a best-effort timestamp
  // take these values in order.
  if (at_end) drain_dts_.push_back(dts);

  int result = 0;
  if (packet != nullptr) {
    result = avcodec_send_packet(&decoder, packet);
    // A decoder that has already drained refuses more input. The receive below then reports its
    // end.
    if (result == AVERROR_EOF) result = 0;
  }
  if (result >= 0) {
    result = avcodec_receive_frame(&decoder, decoded_.get());
    if (result >= 0) {
      got_picture = true;
      result = 0;
    } else if (result == AVERROR(EAGAIN)) {
      result = 0;
    }
  }
  if (result < 0) {
    failed = true;
    if (planner_) planner_->rejected();
  }
  // For H.264, the stream's video_delay is raised whenever the decoder's reordering delay grows
  // beyond it.
  if (stream_->codecpar->video_delay < decoder.has_b_frames &&
      decoder.codec_id == AV_CODEC_ID_H264) {
    stream_->codecpar->video_delay = decoder.has_b_frames;
  }
  if (!got_picture || result < 0) return result;

  AVFrame& frame = *decoded_;
  ++tally_.decoded;
  std::int64_t best_effort = frame.best_effort_timestamp;
  if (planner_) planner_->decoded(frame, best_effort);
  // pkt_duration is in the stream's time base; decode_packet converts it.
  duration = frame.pkt_duration;
  if (at_end && best_effort == AV_NOPTS_VALUE && !drain_dts_.empty()) {
    best_effort = drain_dts_.front();
    drain_dts_.pop_front();
  }
  if (best_effort != AV_NOPTS_VALUE) {
    frame.pts = best_effort;
    const std::int64_t microseconds = to_microseconds(best_effort, time_base);
    // The picture's timestamp replaces both pts estimates, so the next picture is predicted from
    // this one.
    if (microseconds != AV_NOPTS_VALUE) next_pts_ = pts_ = microseconds;
  }
  // A sample aspect ratio set on the stream overrides the one the decoder gives.
  if (stream_->sample_aspect_ratio.num != 0) {
    frame.sample_aspect_ratio = stream_->sample_aspect_ratio;
  }
  FramePtr picture(av_frame_alloc());
  if (!picture) return AVERROR(ENOMEM);
  // Moving the reference empties decoded_ for the next receive. When the allocation fails, ENOMEM
  // aborts decoding.
  av_frame_move_ref(picture.get(), &frame);
  pictures.push_back(std::move(picture));
  return 0;
}

}  // namespace framora::media
