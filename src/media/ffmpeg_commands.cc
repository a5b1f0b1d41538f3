#include "media/ffmpeg_commands.h"

namespace framora::media {

std::vector<std::string> probe_arguments(const std::string& video_path) {
  return {"-i", video_path, "-hide_banner"};
}

std::vector<std::string> version_arguments() { return {"-version"}; }

std::vector<std::string> frame_pipe_arguments(const std::string& video_path) {
  return {"-loglevel", "error", "-nostats",  "-i",      video_path, "-f",     "image2pipe",
          "-vcodec",   "rawvideo", "-pix_fmt", "rgb24", "-vf",      "fps=15", "pipe:1"};
}

}  // namespace framora::media
