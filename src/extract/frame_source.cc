#include "extract/frame_source.h"

#include <utility>

#include "media/ffmpeg_commands.h"
#include "messages/message_catalogue.h"

namespace framora::extract {

Result<FrameSource> FrameSource::open(const std::filesystem::path& ffmpeg,
                                      const std::string& video_path, std::uint32_t width,
                                      std::uint32_t height, std::string_view language) {
  auto child = launch(ffmpeg, video_path, language);
  if (!child.ok()) return fail(child.error());
  return from_child(std::move(child).value(), width, height);
}

Result<platform::PipedChild> FrameSource::launch(const std::filesystem::path& ffmpeg,
                                                 const std::string& video_path,
                                                 std::string_view language) {
  auto child = platform::PipedChild::start(ffmpeg, media::frame_pipe_arguments(video_path),
                                           kPipeBufferBytes);
  // The pipe is made before the child, so a child that started always has a readable
  // output: the `capture_output_failed` case of other platforms cannot arise here.
  if (!child.ok()) {
    return fail(messages::translate(messages::kFfmpegPipeFailed, language) + ": " + child.error());
  }
  return child;
}

FrameSource FrameSource::from_child(platform::PipedChild child, std::uint32_t width,
                                    std::uint32_t height, platform::StopRequest stop) {
  return FrameSource(std::move(child), std::size_t{width} * height * 3, std::move(stop));
}

FrameSource::FrameSource(platform::PipedChild child, std::size_t picture_bytes,
                         platform::StopRequest stop)
    : child_(std::move(child)), stop_(std::move(stop)), picture_(picture_bytes, 0) {}

std::optional<Frame> FrameSource::next_frame() {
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

void FrameSource::stop() {
  child_.kill_and_wait();
  ended_ = true;
}

}  // namespace framora::extract
