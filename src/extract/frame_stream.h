// What a run reads its pictures from, whichever engine decodes them.
//
// Two engines deliver the same pictures: the FFmpeg child writing the raw frame pipe
// (frame_source.h), and the in-process decoder (in_process_frame_source.h). Either way a
// picture is width × height × 3 bytes of RGB24, rows top to bottom without padding, at 15
// pictures per second of video, numbered from 1.
#ifndef FRAMORA_EXTRACT_FRAME_STREAM_H_
#define FRAMORA_EXTRACT_FRAME_STREAM_H_

#include <cstdint>
#include <optional>
#include <span>

namespace framora::extract {

// One complete picture: a view of the stream's buffer, valid until the next read.
struct Frame {
  std::span<const std::uint8_t> rgb;  // width × height × 3 bytes.
  std::uint64_t number = 0;           // 1 for the first picture of the stream.
};

// The pictures of one run. Used by one thread at a time.
class FrameStream {
 public:
  virtual ~FrameStream() = default;

  // The next complete picture, or nothing at the end of the stream (the end of the video,
  // a decoder that failed or stopped early, a read error). An incomplete last picture is
  // dropped. After the end every call returns nothing. Blocks while decoding catches up.
  virtual std::optional<Frame> next_frame() = 0;

  // Ends decoding and waits until it has stopped; later reads return nothing. For
  // cancellation only: after the end of the stream nothing needs stopping.
  virtual void stop() = 0;

  // Complete pictures delivered so far.
  virtual std::uint64_t frame_number() const = 0;
};

}  // namespace framora::extract

#endif  // FRAMORA_EXTRACT_FRAME_STREAM_H_
