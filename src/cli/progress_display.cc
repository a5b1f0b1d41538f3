/*
 * Shows the progress of the running videos on standard error and keeps log output from breaking
 * it. ProgressDisplay holds one Run per worker slot under its mutex; start, update and finish
 * change a slot. In live mode, each change redraws a single line, cut to the terminal width, over
 * the previous one. Otherwise update prints a new line for a slot on its first update, when saving
 * begins, and at most once a second in between. LogAroundProgress replaces the default logger's
 * sinks with one AroundProgressSink, which passes each record through display.around to the old
 * sinks, and restores the old sinks when destroyed.
 */
#include "cli/progress_display.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "cli/run_texts.h"
#include "media/ffmpeg_commands.h"
#include "platform/terminal.h"
#include "platform/text.h"

namespace framora::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Columns a character takes on a terminal: two for the wide East Asian ranges and emoji,
// one otherwise (a close enough rule for fitting a status line).
std::size_t columns_of(char32_t c) {
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
                    (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

// A log sink that hands each record to the logger's own sinks with the live line out of
// the way. The display's lock, held by around(), keeps records whole and in order, so
// spdlog's own sink lock is left out; the inner sinks lock themselves.
class AroundProgressSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  AroundProgressSink(std::vector<spdlog::sink_ptr> inner, ProgressDisplay& display)
      : inner_(std::move(inner)), display_(display) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // The inner sinks are flushed inside around, so the record is fully written before around
    // returns.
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

}  // namespace

std::string fit_to_columns(const std::string& text, std::size_t columns) {
  std::size_t used = 0;
  std::size_t at = 0;
  // cut remembers the last point where the text plus a one-column "…" still fits. With columns 5
  // and "abcdefg", cut is set at 'e' (4+1+1 > 5), and at 'f' (5+1 > 5) the result is "abcd…", five
  // columns. Text that fits, such as "abcde", comes back unchanged.
  std::size_t cut = std::string::npos;  // Where the text ends if "…" must follow.
  while (at < text.size()) {
    const platform::CodePoint c = platform::next_code_point(std::string_view(text).substr(at));
    const std::size_t width = columns_of(c.value);
    if (cut == std::string::npos && used + width + 1 > columns) cut = at;
    if (used + width > columns) return text.substr(0, cut) + "…";
    used += width;
    at += c.length;
  }
  return text;
}

ProgressDisplay::ProgressDisplay(bool live, std::size_t slots, std::size_t videos)
    : live_(live), videos_(videos), runs_(std::max<std::size_t>(slots, 1)) {}

void ProgressDisplay::start(std::size_t slot, std::string video) {
  platform::MutexLock lock(mutex_);
  Run& run = runs_[slot];
  // Clears the counters and flags left by the slot's previous video before marking it active.
  run = Run{};
  run.active = true;
  run.video = std::move(video);
  run.started = Clock::now();
}

void ProgressDisplay::update(std::size_t slot, const extract::ProgressPayload& payload) {
  platform::MutexLock lock(mutex_);
  Run& run = runs_[slot];
  // Updates for a slot that is not running are dropped.
  if (!run.active) return;
  // Counts only move forward, and total is kept at least current. So in run_text, total - current
  // never wraps and the percent stays at 100 or below.
  run.current = std::max(run.current, payload.current_frame);
  run.total = std::max(payload.total_frames, run.current);
  run.scenes = std::max(run.scenes, payload.scene_count);
  // True only for the first kSaving payload of a run, which forces one printed line even within
  // the second.
  const bool saving_began = payload.status == extract::ProgressStatus::kSaving && !run.saving;
  run.saving = run.saving || saving_began;
  if (live_) {
    draw();
    return;
  }
  const auto now = Clock::now();
  if (!run.printed_once || saving_began || now - run.last_printed >= std::chrono::seconds(1)) {
    std::fprintf(stderr, "%s\n", run_text(run, false).c_str());
    std::fflush(stderr);
    run.printed_once = true;
    run.last_printed = now;
  }
}

void ProgressDisplay::finish(std::size_t slot) {
  platform::MutexLock lock(mutex_);
  runs_[slot].active = false;
  // Counts runs that went through start; count_finished covers videos that never started a run.
  ++finished_;
  // The live line is erased, and drawn again only while another slot is still active, so the last
  // finish leaves no line on screen.
  erase();
  draw_if_shown();
}

void ProgressDisplay::count_finished() {
  platform::MutexLock lock(mutex_);
  ++finished_;
}

std::string ProgressDisplay::run_text(const Run& run, bool brief) const {
  if (run.saving)
    return fmt::format("{}: saving pictures | {}", run.video, scenes_text(run.scenes));
  // Current 150 of total 600 gives 25.
  const std::uint64_t percent = run.total > 0 ? run.current * 100 / run.total : 0;
  if (brief) return fmt::format("{}: {}% {}", run.video, percent, scenes_text(run.scenes));
  const double elapsed = std::chrono::duration<double>(Clock::now() - run.started).count();
  const double rate = elapsed > 0.0 ? static_cast<double>(run.current) / elapsed : 0.0;
  // rate is pictures decoded per second; dividing it by the pipe's pictures per second of video
  // gives the speed as a multiple of real time.
  const double speed = rate / media::kPipeFramesPerSecond;  // Seconds of video per second.
  // -1 stands for no estimate, before any picture has come.
  const double left = rate > 0.0 ? static_cast<double>(run.total - run.current) / rate : -1.0;
  return fmt::format("{}: {}/{} frames ({}%) | {} | {:.1f}x | {} left", run.video, run.current,
                     run.total, percent, scenes_text(run.scenes), speed, clock_text(left));
}

std::string ProgressDisplay::live_line() const {
  std::vector<const Run*> active;
  for (const Run& run : runs_) {
    if (run.active) active.push_back(&run);
  }
  // The done counter shows only when there is more than one video. When several runs are active,
  // each uses the brief form.
  std::string line = videos_ > 1 ? fmt::format("{}/{} done", finished_, videos_) : "";
  for (const Run* run : active) {
    if (!line.empty()) line += " | ";
    line += run_text(*run, active.size() > 1);
  }
  return fit_to_columns(line, platform::stderr_columns() - 1);
}

void ProgressDisplay::draw() {
  // \r returns to the start of the line and ESC[K clears to its end, so each draw replaces the
  // previous line in place.
  std::fprintf(stderr, "\r\033[K%s", live_line().c_str());
  std::fflush(stderr);
  shown_ = true;
}

void ProgressDisplay::draw_if_shown() {
  const bool any_active =
      std::any_of(runs_.begin(), runs_.end(), [](const Run& run) { return run.active; });
  if (shown_ && any_active) draw();
  // Once no run is active, the line counts as gone, so the next erase writes nothing.
  if (!any_active) shown_ = false;
}

void ProgressDisplay::erase() {
  if (!live_ || !shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

LogAroundProgress::LogAroundProgress(ProgressDisplay& display)
    : logger_(spdlog::default_logger()), saved_(logger_->sinks()) {
  // The display must outlive this object, because the new sink keeps a reference to it. saved_
  // both feeds that sink and is restored by the destructor.
  logger_->sinks() = {std::make_shared<AroundProgressSink>(saved_, display)};
}

LogAroundProgress::~LogAroundProgress() { logger_->sinks() = saved_; }

}  // namespace framora::cli
