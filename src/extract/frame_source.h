// What a run reads its pictures from, whichever engine decodes them.
//
// Two engines deliver the same pictures: PipeFrameSource reads the raw frame pipe of an
// FFmpeg child (pipe_frame_source.h), InProcessFrameSource decodes with FFmpeg's libraries in
// this process (in_process_frame_source.h); frame_engine.h chooses one and starts it. Either
// way a picture is width × height × 3 bytes of RGB24, rows top to bottom without padding, at
// 15 pictures per second of video, numbered from 1.
//
// A source decodes from the moment it is started, before the picture size is known, so that
// decoding runs while the video is probed; open() then gives it the probed size.
#ifndef FRAMORA_EXTRACT_FRAME_SOURCE_H_
#define FRAMORA_EXTRACT_FRAME_SOURCE_H_

#include <cstdint>
#include <optional>
#include <span>

namespace framora::extract {

// One complete picture: a view of the source's buffer, valid until the next read.
struct Frame {
  std::span<const std::uint8_t> rgb;  // width × height × 3 bytes.
  std::uint64_t number = 0;           // 1 for the first picture of the stream.
};

// The pictures of one run. Owns its decoding: dropping the source, opened or not, stops it.
// Used by one thread at a time.
class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // Sets the size the decoded bytes are cut into pictures of: the probed size, which is
  // trusted over whatever the decoder says. REQUIRES: called once, before next_frame();
  // neither size is zero.
  virtual void open(std::uint32_t width, std::uint32_t height) = 0;

  // The next complete picture, or nothing at the end of the stream (the end of the video,
  // a decoder that failed or stopped early, a read error, or the source's stop request
  // answering true while decoding has gone quiet). An incomplete last picture is dropped.
  // After the end every call returns nothing. Blocks while decoding catches up.
  virtual std::optional<Frame> next_frame() = 0;

  // Ends decoding and waits until it has stopped; later reads return nothing. For
  // cancellation only: after the end of the stream nothing needs stopping.
  virtual void stop() = 0;

  // Complete pictures delivered so far.
  virtual std::uint64_t frame_number() const = 0;
};

}  // namespace framora::extract

#endif  // FRAMORA_EXTRACT_FRAME_SOURCE_H_
