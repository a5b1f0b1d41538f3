/*
 * Turns an engine's name into a FrameEngine and starts the chosen decoder as a FrameSource.
 * frame_engine_from_environment reads the variable, parses it, and falls back to the default when
 * it is unset or names no engine. start_frame_source builds the in-process source only in builds
 * that have it, and builds the pipe source in every other case. Either result is converted to the
 * base-class pointer, and a start failure is passed on unchanged.
 */
#include "extract/frame_engine.h"

#include <cstdlib>
#include <utility>

#include "extract/in_process_frame_source.h"
#include "extract/pipe_frame_source.h"

namespace framora::extract {

std::optional<FrameEngine> parse_frame_engine(std::string_view text) {
  // In a pipe-only build "inprocess" is unknown text, so the caller gets the default instead.
  if (kInProcessEngineBuilt && text == "inprocess") return FrameEngine::kInProcess;
  if (text == "pipe") return FrameEngine::kPipe;
  return std::nullopt;
}

FrameEngine frame_engine_from_environment() {
  const char* text = std::getenv(kFrameEngineVariable);
  if (text == nullptr) return kDefaultFrameEngine;
  // Unknown text is no error: FRAMORA_ENGINE=gpu gives the default engine.
  return parse_frame_engine(text).value_or(kDefaultFrameEngine);
}

Result<std::unique_ptr<FrameSource>> start_frame_source(FrameEngine engine,
                                                        const std::filesystem::path& ffmpeg,
                                                        const std::string& video_path,
                                                        std::string_view language,
                                                        platform::StopRequest stop) {
  // Without the in-process engine in the build its code is not linked (a discarded statement
  // names nothing), and parse_frame_engine never gives it.
  if constexpr (kInProcessEngineBuilt) {
    if (engine == FrameEngine::kInProcess) {
      auto source = InProcessFrameSource::start(video_path, language, std::move(stop));
      if (!source.ok()) return fail(source.error());
      return std::unique_ptr<FrameSource>(std::move(source).value());
    }
  }
  // Any engine the block above did not handle runs as the pipe.
  auto source = PipeFrameSource::start(ffmpeg, video_path, language, std::move(stop));
  if (!source.ok()) return fail(source.error());
  return std::unique_ptr<FrameSource>(std::move(source).value());
}

}  // namespace framora::extract
