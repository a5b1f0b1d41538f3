// What `framora-cli extract` shows on standard error while its runs go on.
//
// On a terminal, one line redrawn in place: the run's frames, scenes, speed and time left,
// or, with several runs at once, a short part for each, fitted to the terminal's width. Off
// a terminal, a plain line per run about once a second. Events arrive from the runs and their
// writers in any order, so each run's part keeps the largest counts seen, as the page does.
#ifndef FRAMORA_CLI_PROGRESS_DISPLAY_H_
#define FRAMORA_CLI_PROGRESS_DISPLAY_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/logger.h>

#include "extract/progress.h"
#include "platform/mutex.h"

namespace framora::cli {

// Thread-safe. The lock is held while writing, so whole lines never interleave.
class ProgressDisplay {
 public:
  // `slots`: how many runs may go on at once; `videos`: how many the command has in all.
  ProgressDisplay(bool live, std::size_t slots, std::size_t videos);

  // A run of `video` (its name) begins in `slot`. REQUIRES: slot < slots.
  void start(std::size_t slot, std::string video);
  void update(std::size_t slot, const extract::ProgressPayload& payload);
  // The run in `slot` is over (or the video was skipped or failed): its part goes away and
  // the count of finished videos goes up.
  void finish(std::size_t slot);
  // The same count for a video that never occupied a slot.
  void count_finished();

  // Runs `write`, which prints whole lines on standard error, with the live line moved out
  // of its way and drawn again below.
  template <typename Write>
  void around(Write&& write) {
    platform::MutexLock lock(mutex_);
    erase();
    write();
    draw_if_shown();
  }

 private:
  struct Run {
    bool active = false;
    std::string video;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point last_printed;
    bool printed_once = false;
    std::uint64_t current = 0;
    std::uint64_t total = 0;
    std::uint32_t scenes = 0;
    bool saving = false;
  };

  std::string run_text(const Run& run, bool brief) const REQUIRES(mutex_);
  std::string live_line() const REQUIRES(mutex_);
  void draw() REQUIRES(mutex_);
  void draw_if_shown() REQUIRES(mutex_);
  void erase() REQUIRES(mutex_);

  platform::Mutex mutex_;
  const bool live_;
  const std::size_t videos_;
  std::vector<Run> runs_ GUARDED_BY(mutex_);
  std::size_t finished_ GUARDED_BY(mutex_) = 0;
  bool shown_ GUARDED_BY(mutex_) = false;  // Live: a line is on screen.
};

// While alive, the default logger writes around the live line of `display`. Installed and
// removed while no other thread logs (before and after the runs).
class LogAroundProgress {
 public:
  explicit LogAroundProgress(ProgressDisplay& display);
  ~LogAroundProgress();
  LogAroundProgress(const LogAroundProgress&) = delete;
  LogAroundProgress& operator=(const LogAroundProgress&) = delete;

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::vector<spdlog::sink_ptr> saved_;
};

// `text` cut to at most `columns` terminal columns (a wide character counts two), with "…"
// at the end when cut.
std::string fit_to_columns(const std::string& text, std::size_t columns);

}  // namespace framora::cli

#endif  // FRAMORA_CLI_PROGRESS_DISPLAY_H_
