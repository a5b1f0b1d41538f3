// The FFmpeg command lines this program runs; no other module builds one.
#ifndef FRAMORA_MEDIA_FFMPEG_COMMANDS_H_
#define FRAMORA_MEDIA_FFMPEG_COMMANDS_H_

#include <string>
#include <vector>

namespace framora::media {

// Pictures per second of the raw pipe; timestamps are frame number / this.
inline constexpr int kPipeFramesPerSecond = 15;

// The pipe's filter and pixel format, also applied by the in-process decoder.
inline constexpr const char* kFramePipeFilter = "fps=15";
inline constexpr const char* kFramePipePixelFormat = "rgb24";

// "-i", video, "-hide_banner".
std::vector<std::string> probe_arguments(const std::string& video_path);

// "-version": FFmpeg's own version report on standard output.
std::vector<std::string> version_arguments();

// The 14 arguments of the raw RGB24 pipe at 15 pictures per second to standard output.
std::vector<std::string> frame_pipe_arguments(const std::string& video_path);

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_FFMPEG_COMMANDS_H_
