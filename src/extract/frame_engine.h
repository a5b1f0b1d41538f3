// Which engine decodes a run's pictures, and starting it.
//
// The in-process decoder is the default. The FFmpeg child writing the raw frame pipe stays
// as the reference engine: `framora-cli extract --engine pipe`, or FRAMORA_ENGINE=pipe in
// the environment of either program. Both give the same pictures.
#ifndef FRAMORA_EXTRACT_FRAME_ENGINE_H_
#define FRAMORA_EXTRACT_FRAME_ENGINE_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "extract/frame_stream.h"
#include "media/frame_decoder.h"
#include "platform/result.h"
#include "platform/subprocess.h"

namespace framora::extract {

enum class FrameEngine { kInProcess, kPipe };

// The environment variable that chooses the engine.
inline constexpr const char* kFrameEngineVariable = "FRAMORA_ENGINE";

// "inprocess" or "pipe"; nothing for any other text.
std::optional<FrameEngine> parse_frame_engine(std::string_view text);

// The engine FRAMORA_ENGINE names; the in-process one when it is unset or names none.
FrameEngine frame_engine_from_environment();

// A run's decoding, started before the picture size is known, so that it can run while the
// video is probed. Movable; dropping it unopened stops the decoding.
class StartedFrames {
 public:
  // Starts decoding `video_path` (passed unchanged) with `engine`; `ffmpeg` is used by the
  // pipe engine only. Errors, in `language`: the `ffmpeg_pipe_failed` text, ": " and the
  // system's message when the FFmpeg child or the decode thread cannot be started. A video
  // that cannot be decoded is no error: its stream is empty.
  static Result<StartedFrames> start(FrameEngine engine, const std::filesystem::path& ffmpeg,
                                     const std::string& video_path, std::string_view language);

  // The stream, cutting pictures of width × height (the probed size). While it waits for a
  // picture it asks `stop` now and then, and ends when that answers true, so an input that
  // has gone quiet cannot hold a cancelled run. REQUIRES: neither size is zero.
  std::unique_ptr<FrameStream> open(std::uint32_t width, std::uint32_t height,
                                    const platform::StopRequest& stop = {}) &&;

 private:
  using Started = std::variant<platform::PipedChild, std::unique_ptr<media::FrameDecoder>>;
  explicit StartedFrames(Started started) : started_(std::move(started)) {}

  Started started_;
};

}  // namespace framora::extract

#endif  // FRAMORA_EXTRACT_FRAME_ENGINE_H_
