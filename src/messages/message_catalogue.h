// The back end's English/Chinese message table: the texts of the errors that commands
// answer with.
//
// A constant table with no dependencies. The commands, the FFmpeg search, the probe and the
// extraction run word their errors with it. Every look-up names its language itself; none
// reads the page's current language. The run's log records do not use the table; they have
// fixed texts of their own.
#ifndef FRAMORA_MESSAGES_MESSAGE_CATALOGUE_H_
#define FRAMORA_MESSAGES_MESSAGE_CATALOGUE_H_

#include <span>
#include <string>
#include <string_view>

namespace framora::messages {

struct MessageEntry {
  std::string_view key;
  std::string_view english;
  std::string_view chinese;
};

// The 21 entries, in their fixed order.
std::span<const MessageEntry> message_catalogue();

// The text of `key` in `language`: Chinese when `language` is exactly "zh", English for
// every other value. An unknown key (keys are case-sensitive) comes back unchanged.
// Pure; callable from any thread.
std::string translate(std::string_view key, std::string_view language);

// Keys used by the code, so a typo is a compile error rather than an untranslated key.
inline constexpr std::string_view kFfmpegNotFound = "ffmpeg_not_found";
inline constexpr std::string_view kFfmpegRunFailed = "ffmpeg_run_failed";
inline constexpr std::string_view kParseVideoFailed = "parse_video_failed";
inline constexpr std::string_view kCreateDirFailed = "create_dir_failed";
inline constexpr std::string_view kCreateTempDirFailed = "create_temp_dir_failed";
inline constexpr std::string_view kFfmpegPipeFailed = "ffmpeg_pipe_failed";
inline constexpr std::string_view kCaptureOutputFailed = "capture_output_failed";
inline constexpr std::string_view kImageEncodeError = "image_encode_error";
inline constexpr std::string_view kExtractionRunning = "extraction_running";
inline constexpr std::string_view kNoGpuForUpscaler = "no_gpu_for_upscaler";

}  // namespace framora::messages

#endif  // FRAMORA_MESSAGES_MESSAGE_CATALOGUE_H_
