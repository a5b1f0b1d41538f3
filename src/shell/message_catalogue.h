// The back end's English/Chinese message table and the page's current language.
//
// A constant table with no dependencies: besides the commands, the FFmpeg search, the probe
// and the extraction run word their errors with it, so it is the one part of src/shell that
// lower layers use. The run's log records do not use it; they have fixed texts of their own.
#ifndef FRAMORA_SHELL_MESSAGE_CATALOGUE_H_
#define FRAMORA_SHELL_MESSAGE_CATALOGUE_H_

#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace framora::shell {

struct MessageEntry {
  std::string_view key;
  std::string_view english;
  std::string_view chinese;
};

// The 19 entries, in their fixed order.
std::span<const MessageEntry> message_catalogue();

// The text of `key` in `language`: Chinese when `language` is exactly "zh", English for
// every other value. An unknown key (keys are case-sensitive) comes back unchanged.
// Pure; callable from any thread.
std::string translate(std::string_view key, std::string_view language);

// Keys used by the code, so a typo is a compile error rather than an untranslated key.
namespace msg {
inline constexpr std::string_view kFfmpegNotFound = "ffmpeg_not_found";
inline constexpr std::string_view kFfmpegRunFailed = "ffmpeg_run_failed";
inline constexpr std::string_view kParseVideoFailed = "parse_video_failed";
inline constexpr std::string_view kCreateDirFailed = "create_dir_failed";
inline constexpr std::string_view kCreateTempDirFailed = "create_temp_dir_failed";
inline constexpr std::string_view kFfmpegPipeFailed = "ffmpeg_pipe_failed";
inline constexpr std::string_view kCaptureOutputFailed = "capture_output_failed";
}  // namespace msg

// The language the page last reported, "en" or "zh"; "en" at start. Thread-safe.
class AppLanguage {
 public:
  // Stores "zh" when `lang` is exactly "zh", otherwise "en".
  void set(std::string_view lang);
  std::string get() const;

 private:
  mutable std::mutex mutex_;
  std::string language_ = "en";  // Guarded by mutex_.
};

// The process-wide instance.
AppLanguage& app_language();

}  // namespace framora::shell

#endif  // FRAMORA_SHELL_MESSAGE_CATALOGUE_H_
