#include "media/ffmpeg_commands.h"

namespace framora::media {

std::vector<std::string> probe_arguments(const std::string& video_path) {
  return {"-i", video_path, "-hide_banner"};
}

std::vector<std::string> version_arguments() { return {"-version"}; }

std::vector<std::string> frame_pipe_arguments(const std::string& video_path) {
  // One option and its value a line.
  // clang-format off
  return {"-loglevel", "error",
          "-nostats",
          "-i", video_path,
          "-f", "image2pipe",
          "-vcodec", "rawvideo",
          "-pix_fmt", kFramePipePixelFormat,
          "-vf", kFramePipeFilter,
          "pipe:1"};
  // clang-format on
}

}  // namespace framora::media
