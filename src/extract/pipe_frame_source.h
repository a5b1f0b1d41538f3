// Raw pictures of a video, read from an FFmpeg child one whole picture at a time: the
// reference engine.
//
// FFmpeg runs as a child that decodes the video, resamples it to 15 pictures per second and
// writes them as bare RGB24 to a pipe; picture boundaries are found by counting bytes, since
// the pipe carries no headers. The picture size comes from the probe, never from FFmpeg's
// output. One buffer serves the whole run: every picture overwrites the previous one, and a
// caller that keeps a picture copies it before the next read. The pipe's own buffer (enlarged
// to 1 MiB where the system allows) is the only queue between decoding and analysis.
#ifndef FRAMORA_EXTRACT_PIPE_FRAME_SOURCE_H_
#define FRAMORA_EXTRACT_PIPE_FRAME_SOURCE_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/frame_source.h"
#include "platform/result.h"
#include "platform/stop_request.h"
#include "platform/subprocess.h"

namespace framora::extract {

// The FFmpeg frame pipe of one run. Owns the child: dropping the source kills the child if it
// still runs and reaps it. Used by one thread at a time.
class PipeFrameSource final : public FrameSource {
 public:
  // The pipe buffer asked of the kernel: big enough for the decoder to run ahead by a slice
  // of a picture while the reader analyses the previous one.
  static constexpr std::size_t kPipeBufferBytes = std::size_t{1} << 20;

  // Starts `ffmpeg` with the frame pipe arguments for `video_path` (passed unchanged, as one
  // argument). `stop`, when given, is asked while FFmpeg has gone quiet (see next_frame()).
  // Errors, in `language`: the `ffmpeg_pipe_failed` text, ": " and the system's message when
  // the child cannot be started.
  static Result<std::unique_ptr<PipeFrameSource>> start(const std::filesystem::path& ffmpeg,
                                                        const std::string& video_path,
                                                        std::string_view language,
                                                        platform::StopRequest stop = {});

  PipeFrameSource(platform::PipedChild child, platform::StopRequest stop);

  // Allocates the picture buffer, zero-filled.
  void open(std::uint32_t width, std::uint32_t height) override;

  // The next complete picture, or nothing at the end of the stream: FFmpeg closed its output
  // (the end of the video, or FFmpeg failed or stopped early) or a read failed. An incomplete
  // last picture is dropped. After the end every call returns nothing without reading.
  // Blocks while the pipe is open and empty; a picture that is still arriving is always
  // waited for, but when the pipe stays empty and `stop` answers true (FFmpeg stuck on an
  // input that sends nothing more, such as a named pipe), the stream ends there.
  std::optional<Frame> next_frame() override;

  // Kills FFmpeg and waits for it to exit; failures are ignored. For cancellation only:
  // after the end of the stream the child is left to finish by itself.
  void stop() override;

  std::uint64_t frame_number() const override { return frame_number_; }

 private:
  platform::PipedChild child_;
  const platform::StopRequest stop_;   // May be empty: then reads wait as long as FFmpeg does.
  std::vector<std::uint8_t> picture_;  // Zero-filled once; overwritten by every picture.
  std::uint64_t frame_number_ = 0;
  bool ended_ = false;
};

}  // namespace framora::extract

#endif  // FRAMORA_EXTRACT_PIPE_FRAME_SOURCE_H_
