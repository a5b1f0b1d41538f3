// The pictures of a run decoded in this process, the default engine.
//
// The decoder (media/frame_decoder.h) produces the frame pipe's pictures without a child
// process and without copying them through a pipe. This source cuts them exactly as the
// pipe reader cuts the pipe's bytes, into pictures of the probed size: when a decoded
// picture has that size and unpadded rows (nearly always), the run gets the decoder's own
// picture, uncopied; otherwise the bytes are gathered into one buffer of the probed size,
// so a stream whose pictures differ from the probe reads as the pipe would read it.
#ifndef FRAMORA_EXTRACT_IN_PROCESS_FRAME_SOURCE_H_
#define FRAMORA_EXTRACT_IN_PROCESS_FRAME_SOURCE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/frame_source.h"
#include "media/frame_decoder.h"
#include "platform/result.h"
#include "platform/stop_request.h"

namespace framora::extract {

// Owns the decoder: dropping the source stops decoding and joins its thread.
class InProcessFrameSource final : public FrameSource {
 public:
  // Starts decoding `video_path` on a thread of its own. While next_frame() waits for a
  // picture, `stop` is asked now and then; when it answers true the stream ends there (an
  // input gone quiet). A video that cannot be decoded is no error: its stream is empty.
  // Fails, in `language`, with the `ffmpeg_pipe_failed` text, ": " and the system's message
  // when the decode thread cannot be started.
  static Result<std::unique_ptr<InProcessFrameSource>> start(const std::string& video_path,
                                                             std::string_view language,
                                                             platform::StopRequest stop = {});

  InProcessFrameSource(std::unique_ptr<media::FrameDecoder> decoder, platform::StopRequest stop);

  void open(std::uint32_t width, std::uint32_t height) override;
  std::optional<Frame> next_frame() override;
  void stop() override;
  std::uint64_t frame_number() const override { return frame_number_; }

 private:
  // Copies bytes of the current decoded picture into the buffer, from `taken_` on, until
  // the buffer is full or the picture used up.
  void gather();

  std::unique_ptr<media::FrameDecoder> decoder_;
  const platform::StopRequest stop_;  // May be empty: then waits as long as the decoder does.
  std::size_t picture_bytes_ = 0;     // Set by open().
  std::optional<media::RgbPicture> current_;  // The decoded picture being cut.
  std::size_t taken_ = 0;                     // Its bytes already used.
  std::vector<std::uint8_t> buffer_;          // Gathered bytes; allocated when first needed.
  std::size_t filled_ = 0;
  std::uint64_t frame_number_ = 0;
  bool ended_ = false;
};

}  // namespace framora::extract

#endif  // FRAMORA_EXTRACT_IN_PROCESS_FRAME_SOURCE_H_
