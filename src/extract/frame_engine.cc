#include "extract/frame_engine.h"

#include <cstdlib>
#include <utility>

#include "extract/frame_source.h"
#include "extract/in_process_frame_source.h"
#include "messages/message_catalogue.h"

namespace framora::extract {

std::optional<FrameEngine> parse_frame_engine(std::string_view text) {
  if (text == "inprocess") return FrameEngine::kInProcess;
  if (text == "pipe") return FrameEngine::kPipe;
  return std::nullopt;
}

FrameEngine frame_engine_from_environment() {
  const char* text = std::getenv(kFrameEngineVariable);
  if (text == nullptr) return FrameEngine::kInProcess;
  return parse_frame_engine(text).value_or(FrameEngine::kInProcess);
}

Result<StartedFrames> StartedFrames::start(FrameEngine engine, const std::filesystem::path& ffmpeg,
                                           const std::string& video_path,
                                           std::string_view language) {
  if (engine == FrameEngine::kPipe) {
    auto child = FrameSource::launch(ffmpeg, video_path, language);
    if (!child.ok()) return fail(child.error());
    return StartedFrames(std::move(child).value());
  }
  auto decoder = media::FrameDecoder::start(video_path);
  if (!decoder.ok()) {
    return fail(messages::translate(messages::kFfmpegPipeFailed, language) + ": " +
                decoder.error());
  }
  return StartedFrames(std::move(decoder).value());
}

std::unique_ptr<FrameStream> StartedFrames::open(std::uint32_t width, std::uint32_t height,
                                                 const platform::StopRequest& stop) && {
  if (auto* child = std::get_if<platform::PipedChild>(&started_)) {
    return std::make_unique<FrameSource>(
        FrameSource::from_child(std::move(*child), width, height, stop));
  }
  return std::make_unique<InProcessFrameSource>(
      std::move(std::get<std::unique_ptr<media::FrameDecoder>>(started_)), width, height, stop);
}

}  // namespace framora::extract
