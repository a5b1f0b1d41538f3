#include "cli/extract_command.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include "extract/extraction_job.h"
#include "extract/progress.h"
#include "media/video_probe.h"
#include "platform/mutex.h"
#include "shell/default_output_dir.h"
#include "shell/json_codec.h"

namespace framora::cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInterruptedStatus = 130;  // 128 + SIGINT, as shells report it.

struct ExtractOptions {
  std::vector<std::string> videos;
  std::string output_dir;  // Empty: the default output folder.
  // The settings, with the request's defaults; the video and the folder are filled per run.
  extract::ExtractionRequest request = [] {
    extract::ExtractionRequest defaults;
    defaults.lang = "en";
    return defaults;
  }();
  bool json = false;
  std::string engine;  // Empty: what FRAMORA_ENGINE says.
};

// What --help says of a setting's range: the window's, and this command's when it differs.
template <typename T>
std::string range_help(const extract::SettingLimits<T>& limits) {
  const std::string window =
      fmt::format("the window offers {} to {}", limits.window_min, limits.window_max);
  if (limits.command_line_min == limits.window_min &&
      limits.command_line_max == limits.window_max) {
    return window + ", and so does this command";
  }
  if (limits.command_line_max == std::numeric_limits<T>::max()) {
    return fmt::format("{}; this command accepts {} or more", window, limits.command_line_min);
  }
  return fmt::format("{}; this command accepts {} to {}", window, limits.command_line_min,
                     limits.command_line_max);
}

// "1:05" for 65 seconds; "--" when unknown.
std::string clock_text(double seconds) {
  if (!(seconds >= 0.0) || seconds > 359999.0) return "--";
  const auto whole = static_cast<long>(seconds + 0.5);
  if (whole >= 3600)
    return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

// "1 scene", "3 scenes".
std::string scenes_text(std::uint32_t count) {
  return fmt::format("{} {}", count, count == 1 ? "scene" : "scenes");
}

// What standard error shows of a run: on a terminal one line redrawn in place, otherwise a
// plain line about once a second. Events arrive from the run and from its writers, in any
// order, so the display keeps the largest counts seen, as the page does. Thread-safe; the
// lock is held while writing, so whole lines never interleave.
class ProgressDisplay {
 public:
  explicit ProgressDisplay(bool live) : live_(live) {}

  void start(std::string video) {
    platform::MutexLock lock(mutex_);
    video_ = std::move(video);
    started_ = Clock::now();
    printed_once_ = false;
    current_ = total_ = 0;
    scenes_ = 0;
    saving_ = false;
  }

  void update(const extract::ProgressPayload& payload) {
    platform::MutexLock lock(mutex_);
    current_ = std::max(current_, payload.current_frame);
    total_ = std::max(payload.total_frames, current_);
    scenes_ = std::max(scenes_, payload.scene_count);
    const bool saving_began = payload.status == extract::ProgressStatus::kSaving && !saving_;
    saving_ = saving_ || saving_began;
    if (live_) {
      draw();
      return;
    }
    const auto now = Clock::now();
    if (!printed_once_ || saving_began || now - last_printed_ >= std::chrono::seconds(1)) {
      std::fprintf(stderr, "%s\n", line().c_str());
      std::fflush(stderr);
      printed_once_ = true;
      last_printed_ = now;
    }
  }

  // Takes the live line off the terminal at the end of a run.
  void finish() {
    platform::MutexLock lock(mutex_);
    erase();
    printed_once_ = false;
  }

  // Runs `write`, which prints whole lines on standard error, with the live line moved out
  // of its way and drawn again below.
  template <typename Write>
  void around(Write&& write) {
    platform::MutexLock lock(mutex_);
    erase();
    write();
    if (printed_once_) draw();
  }

 private:
  std::string line() const REQUIRES(mutex_) {
    if (saving_) return fmt::format("{}: saving pictures | {}", video_, scenes_text(scenes_));
    const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
    const double rate = elapsed > 0.0 ? static_cast<double>(current_) / elapsed : 0.0;
    const double speed = rate / 15.0;  // Seconds of video per second.
    const double left = rate > 0.0 ? static_cast<double>(total_ - current_) / rate : -1.0;
    const std::uint64_t percent = total_ > 0 ? current_ * 100 / total_ : 0;
    return fmt::format("{}: {}/{} frames ({}%) | {} | {:.1f}x | {} left", video_, current_, total_,
                       percent, scenes_text(scenes_), speed, clock_text(left));
  }
  void draw() REQUIRES(mutex_) {
    std::fprintf(stderr, "\r\033[K%s", line().c_str());
    std::fflush(stderr);
    printed_once_ = true;
  }
  void erase() REQUIRES(mutex_) {
    if (!live_ || !printed_once_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }

  platform::Mutex mutex_;
  const bool live_;
  std::string video_ GUARDED_BY(mutex_);
  Clock::time_point started_ GUARDED_BY(mutex_);
  Clock::time_point last_printed_ GUARDED_BY(mutex_);
  bool printed_once_ GUARDED_BY(mutex_) = false;  // Live: the line is on screen.
  std::uint64_t current_ GUARDED_BY(mutex_) = 0;
  std::uint64_t total_ GUARDED_BY(mutex_) = 0;
  std::uint32_t scenes_ GUARDED_BY(mutex_) = 0;
  bool saving_ GUARDED_BY(mutex_) = false;
};

class DisplaySink final : public extract::ProgressSink {
 public:
  explicit DisplaySink(ProgressDisplay& display) : display_(display) {}
  void send(const extract::ProgressPayload& payload) override { display_.update(payload); }

 private:
  ProgressDisplay& display_;
};

// A log sink that hands each record to the logger's own sinks with the live line out of
// the way.
class AroundProgressSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  AroundProgressSink(std::vector<spdlog::sink_ptr> inner, ProgressDisplay& display)
      : inner_(std::move(inner)), display_(display) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    display_.around([&] {
      for (auto& target : inner_) {
        if (target->should_log(msg.level)) target->log(msg);
      }
      for (auto& target : inner_) target->flush();
    });
  }
  void flush_() override {
    for (auto& target : inner_) target->flush();
  }

 private:
  std::vector<spdlog::sink_ptr> inner_;
  ProgressDisplay& display_;
};

// While alive, the default logger writes around the live progress line. Installed and
// removed while no other thread logs (before and after the runs).
class LogAroundProgress {
 public:
  explicit LogAroundProgress(ProgressDisplay& display)
      : logger_(spdlog::default_logger()), saved_(logger_->sinks()) {
    logger_->sinks() = {std::make_shared<AroundProgressSink>(saved_, display)};
  }
  ~LogAroundProgress() { logger_->sinks() = saved_; }
  LogAroundProgress(const LogAroundProgress&) = delete;
  LogAroundProgress& operator=(const LogAroundProgress&) = delete;

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::vector<spdlog::sink_ptr> saved_;
};

// Ctrl-C: the first sets the cancel flag (runs stop at their next check point); the handler
// then resets itself, so a second Ctrl-C ends the program at once.
volatile std::sig_atomic_t interrupted = 0;
extract::CancelFlag* cancel_on_interrupt = nullptr;

extern "C" void on_interrupt(int /*signal*/) {
  interrupted = 1;
  cancel_on_interrupt->set();  // A lock-free atomic store: safe in a signal handler.
}

class InterruptHandler {
 public:
  explicit InterruptHandler(extract::CancelFlag& flag) {
    interrupted = 0;
    cancel_on_interrupt = &flag;
    struct sigaction action = {};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
  }
  ~InterruptHandler() { sigaction(SIGINT, &previous_, nullptr); }
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

 private:
  struct sigaction previous_ = {};
};

void print_summary(const extract::ExtractionResult& result, bool cancelled) {
  std::cout << fmt::format("{}: {} saved in {}{}\n", result.video_name,
                           scenes_text(result.total_scenes), result.output_dir,
                           cancelled ? " (cancelled)" : "");
}

int run_extract(const ExtractOptions& options) {
  const bool live = ::isatty(STDERR_FILENO) == 1;
  ProgressDisplay display(live);
  std::optional<LogAroundProgress> log_around;
  if (live) log_around.emplace(display);
  DisplaySink sink(display);
  extract::JobEnvironment env = extract::JobEnvironment::of_this_process(&sink);
  if (!options.engine.empty()) env.engine = *extract::parse_frame_engine(options.engine);
  InterruptHandler interrupt(*env.cancel);

  extract::ExtractionRequest request = options.request;
  request.output_base_dir =
      options.output_dir.empty() ? shell::default_output_dir_text() : options.output_dir;

  int status = 0;
  for (const auto& video : options.videos) {
    if (interrupted) break;
    request.video_path = video;
    display.start(media::video_name(video));
    auto result = extract::run_extraction(request, env);
    display.finish();
    if (!result.ok()) {
      std::cerr << result.error() << '\n';
      status = 1;
      continue;
    }
    if (options.json) {
      std::cout << json_text(shell::to_json(*result)) << '\n';
    } else {
      print_summary(*result, interrupted != 0);
    }
    std::cout.flush();
  }
  return interrupted ? kInterruptedStatus : status;
}

}  // namespace

void add_extract_command(CLI::App& app, int* exit_status) {
  auto options = std::make_shared<ExtractOptions>();
  CLI::App* extract =
      app.add_subcommand("extract", "Save one picture per scene of each video, one after another");
  extract->add_option("videos", options->videos, "Video files")->required();
  extract->add_option("-o,--output", options->output_dir,
                      "Folder under which each video's folder is made (default: the Videos "
                      "folder's extracted_frames)");
  extract::ExtractionRequest& request = options->request;
  const auto& threshold = extract::kSceneThreshold;
  extract
      ->add_option("--threshold", request.scene_threshold,
                   "Scene sensitivity: a larger value asks for a larger change between "
                   "pictures; " +
                       range_help(threshold))
      ->capture_default_str()
      ->check(CLI::Range(threshold.command_line_min, threshold.command_line_max));
  // Any whole number from 0 up: the option's type is its only check.
  static_assert(extract::kMinSceneFrames.command_line_min == 0 &&
                extract::kMinSceneFrames.command_line_max ==
                    std::numeric_limits<std::uint32_t>::max());
  extract
      ->add_option("--min-frames", request.min_scene_frames,
                   "Minimum scene length, in pictures at 15 per second; " +
                       range_help(extract::kMinSceneFrames))
      ->capture_default_str();
  const auto& scale = extract::kScaleFactor;
  extract
      ->add_option("--scale", request.scale_factor,
                   "Enlarge the pictures 2x to 4x (1 keeps their size); " + range_help(scale))
      ->capture_default_str()
      ->check(CLI::Range(scale.command_line_min, scale.command_line_max));
  std::vector<std::string> formats;
  for (const output::ImageFormat& format : output::kImageFormats) {
    formats.emplace_back(format.name);
  }
  extract->add_option("--format", request.image_format, "Picture format")
      ->capture_default_str()
      ->check(CLI::IsMember(formats));
  extract->add_option("--lang", request.lang, "Language of error texts")
      ->capture_default_str()
      ->check(CLI::IsMember({"en", "zh"}));
  extract
      ->add_option("--engine", options->engine,
                   "What decodes the video: inprocess (the default) or pipe (an FFmpeg child "
                   "writing raw pictures; default when FRAMORA_ENGINE=pipe)")
      ->check(CLI::IsMember({"inprocess", "pipe"}));
  extract->add_flag("--json", options->json,
                    "Print each video's result as one JSON object per line");
  extract->callback([options, exit_status] { *exit_status = run_extract(*options); });
}

}  // namespace framora::cli
