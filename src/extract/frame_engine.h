// Which engine decodes a run's pictures, and starting it.
//
// The in-process decoder (InProcessFrameSource) is the default. The FFmpeg child writing the
// raw frame pipe (PipeFrameSource) stays as the reference engine: `framora-cli extract
// --engine pipe`, or FRAMORA_ENGINE=pipe in the environment of either program. Both give the
// same pictures. A build without FFmpeg's decoding libraries has the pipe engine only
// (built_engines.h), and it is then the default.
#ifndef FRAMORA_EXTRACT_FRAME_ENGINE_H_
#define FRAMORA_EXTRACT_FRAME_ENGINE_H_

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "extract/built_engines.h"
#include "extract/frame_source.h"
#include "platform/result.h"
#include "platform/stop_request.h"

namespace framora::extract {

enum class FrameEngine { kInProcess, kPipe };

// The engine a run uses unless told otherwise: the in-process one where the build has it.
inline constexpr FrameEngine kDefaultFrameEngine =
    kInProcessEngineBuilt ? FrameEngine::kInProcess : FrameEngine::kPipe;

// The environment variable that chooses the engine.
inline constexpr const char* kFrameEngineVariable = "FRAMORA_ENGINE";

// "inprocess" (where the build has it) or "pipe"; nothing for any other text.
std::optional<FrameEngine> parse_frame_engine(std::string_view text);

// The engine FRAMORA_ENGINE names; kDefaultFrameEngine when it is unset or names none.
FrameEngine frame_engine_from_environment();

// Starts decoding `video_path` (passed unchanged) with `engine`, before the picture size is
// known, so that it can run while the video is probed; the caller then open()s the source at
// the probed size. `ffmpeg` is used by the pipe engine only. `stop` is asked while a read
// waits for decoding that has gone quiet, so an input that sends nothing more cannot hold a
// cancelled run. Errors, in `language`: the `ffmpeg_pipe_failed` text, ": " and the system's
// message when the FFmpeg child or the decode thread cannot be started. A video that cannot
// be decoded is no error: its stream is empty.
Result<std::unique_ptr<FrameSource>> start_frame_source(FrameEngine engine,
                                                        const std::filesystem::path& ffmpeg,
                                                        const std::string& video_path,
                                                        std::string_view language,
                                                        platform::StopRequest stop = {});

}  // namespace framora::extract

#endif  // FRAMORA_EXTRACT_FRAME_ENGINE_H_
