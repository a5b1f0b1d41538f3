#include "extract/pipe_frame_source.h"

#include <utility>

#include "media/ffmpeg_commands.h"
#include "messages/message_catalogue.h"

namespace framora::extract {

Result<std::unique_ptr<PipeFrameSource>> PipeFrameSource::start(const std::filesystem::path& ffmpeg,
                                                                const std::string& video_path,
                                                                std::string_view language,
                                                                platform::StopRequest stop) {
  auto child = platform::PipedChild::start(ffmpeg, media::frame_pipe_arguments(video_path),
                                           kPipeBufferBytes);
  // The pipe is made before the child, so a child that started always has a readable
  // output: the `capture_output_failed` case of other platforms cannot arise here.
  if (!child.ok()) {
    return fail(messages::translate(messages::kFfmpegPipeFailed, language) + ": " + child.error());
  }
  return std::make_unique<PipeFrameSource>(std::move(child).value(), std::move(stop));
}

PipeFrameSource::PipeFrameSource(platform::PipedChild child, platform::StopRequest stop)
    : child_(std::move(child)), stop_(std::move(stop)) {}

void PipeFrameSource::open(std::uint32_t width, std::uint32_t height) {
  picture_.assign(std::size_t{width} * height * 3, 0);
}

std::optional<Frame> PipeFrameSource::next_frame() {
  if (ended_) return std::nullopt;
  // Every read asks for the rest of the picture, so a picture takes as few system calls as
  // the pipe allows and no byte is copied twice.
  std::size_t filled = 0;
  while (filled < picture_.size()) {
    if (stop_ && !child_.wait_readable(stop_)) {
      ended_ = true;
      return std::nullopt;
    }
    const long got = child_.read(picture_.data() + filled, picture_.size() - filled);
    if (got <= 0) {
      // Closed output or a read error: the end of the stream; a partial picture is dropped.
      ended_ = true;
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  ++frame_number_;
  return Frame{picture_, frame_number_};
}

void PipeFrameSource::stop() {
  child_.kill_and_wait();
  ended_ = true;
}

}  // namespace framora::extract
