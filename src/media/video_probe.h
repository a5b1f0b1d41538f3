// Reading a video's picture size, rate and length from FFmpeg's report.
#ifndef FRAMORA_MEDIA_VIDEO_PROBE_H_
#define FRAMORA_MEDIA_VIDEO_PROBE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/stop_request.h"

namespace framora::media {

// What the probe tells about a video. Width and height are the size of the pictures as
// shown and as FFmpeg pipes them: for a video carrying a quarter-turn display rotation they
// are the stream's size swapped.
struct VideoInfo {
  std::string path;          // The video path, unchanged.
  std::string name;          // File name without its last extension, or "unknown".
  std::uint64_t frame_count = 0;  // fps × duration, truncated, saturating.
  double fps = 30.0;
  double duration = 0.0;     // Seconds.
  std::uint32_t width = 0;   // 11 to 9999.
  std::uint32_t height = 0;  // 11 to 9999.
};

// Runs `ffmpeg -i VIDEO -hide_banner`, waits for it and parses its report. Errors, always in
// Chinese: "运行 FFmpeg 失败: " + system message when FFmpeg cannot start; the
// `parse_video_failed` text when no picture size is found. Blocks the calling thread, for as
// long as FFmpeg takes: a named pipe that no one writes keeps it waiting. When `stop` answers
// true, FFmpeg is ended and the probe fails with the `ffmpeg_run_failed` text; the caller that
// asked knows why.
Result<VideoInfo> probe_video(const std::filesystem::path& ffmpeg, const std::string& video_path,
                              const platform::StopRequest& stop = {});

// The report rules alone, for a report already read (UTF-8 text of FFmpeg's stderr).
Result<VideoInfo> parse_probe_report(std::string_view report, const std::string& video_path);

// The video name rule: the last path component without its last extension (a leading dot
// does not count); "unknown" when there is no file name or it is not valid Unicode.
// Both '/' and '\' separate components.
std::string video_name(std::string_view path);

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_VIDEO_PROBE_H_
