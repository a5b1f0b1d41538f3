/*
 * Runs every video of a VideoLibrary on up to `jobs` threads and reports the results in list
 * order. LibraryRunner hands out video indices through an atomic counter. Each worker processes a
 * video in its own slot, with its own CancelFlag and progress slot. It passes the report to
 * deliver, which, under the mutex, buffers reports that arrive out of order, forwards the ready
 * prefix to the reporter and updates the summary. Ctrl-C reaches the workers through file-level
 * atomics that FlagsOnInterrupt fills before installing the handler and clears after removing it.
 * Once all threads have joined, run adds the not-started count, the interrupt state and the
 * elapsed time.
 */
#include "cli/library_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "cli/complete_set.h"
#include "cli/run_texts.h"
#include "extract/folder_grant.h"
#include "extract/progress.h"
#include "media/video_probe.h"
#include "platform/interrupt.h"
#include "platform/mutex.h"
#include "platform/paths.h"

namespace framora::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Ctrl-C, while run_library's handler is installed: `interrupted` and then every flag of the
// array are set. Lock-free atomics only, so the handler may touch them.
std::atomic<bool> interrupted{false};
// A plain pointer and a count rather than a container, so the handler reads them with lock-free
// loads only.
std::atomic<extract::CancelFlag*> interrupt_flags{nullptr};
std::atomic<std::size_t> interrupt_flag_count{0};
static_assert(std::atomic<bool>::is_always_lock_free &&
              std::atomic<extract::CancelFlag*>::is_always_lock_free &&
              std::atomic<std::size_t>::is_always_lock_free);

void on_interrupt() {
  interrupted.store(true);
  extract::CancelFlag* flags = interrupt_flags.load();
  const std::size_t count = interrupt_flag_count.load();
  // Pointer and count change only while no handler is installed, so the two loads agree. A null
  // pointer sets nothing.
  for (std::size_t i = 0; flags != nullptr && i < count; ++i) flags[i].set();
}

// Hands the first Ctrl-C to on_interrupt, with every flag of `flags` to set; a second Ctrl-C
// ends the program at once. `flags` must outlive the object.
class FlagsOnInterrupt {
 public:
  FlagsOnInterrupt(extract::CancelFlag* flags, std::size_t count) {
    // Clears a Ctrl-C left from an earlier call, so a second run_library in the same process
    // starts anew.
    interrupted.store(false);
    interrupt_flags.store(flags);
    interrupt_flag_count.store(count);
    handler_.emplace(on_interrupt);
  }
  ~FlagsOnInterrupt() {
    // The handler goes first, so on_interrupt can no longer reach the flags once they are cleared
    // and the array is freed.
    handler_.reset();
    interrupt_flag_count.store(0);
    interrupt_flags.store(nullptr);
  }
  FlagsOnInterrupt(const FlagsOnInterrupt&) = delete;
  FlagsOnInterrupt& operator=(const FlagsOnInterrupt&) = delete;

 private:
  // Installed once the flags are in place, removed before they go.
  std::optional<platform::InterruptHandler> handler_;
};

// The progress of the run in one worker's slot, to the display. As the run's folder grant it
// also keeps a Ctrl-C that came while the run was starting: a run clears its cancel flag
// first thing and grants its folder only later, before its first picture, so setting the
// flag again there loses no request.
class SlotSink final : public extract::ProgressSink, public extract::FolderGrant {
 public:
  SlotSink(ProgressDisplay& display, std::size_t slot, extract::CancelFlag& cancel)
      : display_(display), slot_(slot), cancel_(cancel) {}
  void send(const extract::ProgressPayload& payload) override { display_.update(slot_, payload); }
  void allow(const std::filesystem::path& /*folder*/) override {
    if (interrupted.load()) cancel_.set();
  }

 private:
  ProgressDisplay& display_;
  const std::size_t slot_;
  extract::CancelFlag& cancel_;
};

class LibraryRunner {
 public:
  LibraryRunner(const VideoLibrary& library, const LibraryRunOptions& options,
                ProgressDisplay& display, VideoReporter& reporter)
      : library_(library),
        options_(options),
        display_(display),
        reporter_(reporter),
        workers_(std::max<std::size_t>(1, std::min(options.jobs, library.videos.size()))),
        flags_(std::make_unique<extract::CancelFlag[]>(workers_)),
        pending_(library.videos.size()) {}

  LibrarySummary run();

 private:
  // Takes the next video until none is left or Ctrl-C came.
  void work(std::size_t slot);
  VideoReport process(const LibraryVideo& video, std::size_t slot);
  // Keeps `report` until the videos before it have been reported, then reports them in order.
  void deliver(std::size_t index, VideoReport report);

  const VideoLibrary& library_;
  const LibraryRunOptions& options_;
  ProgressDisplay& display_;
  VideoReporter& reporter_;
  const std::size_t workers_;
  const std::unique_ptr<extract::CancelFlag[]> flags_;  // One per worker slot.
  // Shared work queue: each fetch_add hands a distinct index to exactly one worker.
  std::atomic<std::size_t> next_video_{0};

  platform::Mutex mutex_;
  // One empty entry per video. deliver fills entry `index` and drains from reported_ onward.
  std::vector<std::optional<VideoReport>> pending_ GUARDED_BY(mutex_);
  std::size_t reported_ GUARDED_BY(mutex_) = 0;
  LibrarySummary summary_ GUARDED_BY(mutex_);
};

LibrarySummary LibraryRunner::run() {
  const auto started = Clock::now();
  {
    // The block ends only after every thread has joined, so flags_ outlives the handler, as
    // FlagsOnInterrupt requires.
    FlagsOnInterrupt handler(flags_.get(), workers_);
    std::vector<std::thread> threads;
    for (std::size_t slot = 1; slot < workers_; ++slot) {
      // Slot 0 is the calling thread, so workers_ - 1 threads are started. If thread creation
      // fails, the loop stops and the threads already running share the videos; the remaining
      // slots stay unused.
      try {
        threads.emplace_back([this, slot] { work(slot); });
      } catch (const std::system_error& error) {
        spdlog::warn("running fewer videos at once: {}", error.what());
        break;
      }
    }
    work(0);
    for (std::thread& thread : threads) thread.join();
  }
  platform::MutexLock lock(mutex_);
  // Indices are taken in increasing order and every taken index is processed, so after the joins
  // reported_ equals the number taken. For example, 10 videos with Ctrl-C after 6 were taken gives
  // not_started 4.
  summary_.not_started = library_.videos.size() - reported_;
  summary_.interrupted = interrupted.load();
  summary_.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return summary_;
}

void LibraryRunner::work(std::size_t slot) {
  // interrupted is checked before each new index. After Ctrl-C, a worker finishes its current
  // video, which its flag stops early, and takes no more.
  while (!interrupted.load()) {
    const std::size_t index = next_video_.fetch_add(1);
    // Every worker takes one index past the end on its way out; the counter only grows.
    if (index >= library_.videos.size()) return;
    deliver(index, process(library_.videos[index], slot));
  }
}

VideoReport LibraryRunner::process(const LibraryVideo& video, std::size_t slot) {
  VideoReport report;
  report.video = &video;
  // A video whose output folder collides with an earlier one's is reported failed without running.
  // It still counts as finished on the display, so the done count reaches the total.
  if (video.same_folder_as) {
    const LibraryVideo& other = library_.videos[*video.same_folder_as];
    report.error = fmt::format("{}: not run: its pictures would go to {}, where {} puts its own",
                               video.path, platform::path_to_text(video.final_dir), other.path);
    display_.count_finished();
    return report;
  }
  extract::ExtractionRequest request = options_.settings;
  request.video_path = video.path;
  request.output_base_dir = platform::path_bytes(video.output_base_dir);
  if (options_.skip_done) {
    // The earlier result is reported as kSkipped, and deliver leaves its scenes out of
    // scenes_saved.
    if (auto earlier = find_complete_set(video.final_dir, request)) {
      report.outcome = VideoOutcome::kSkipped;
      report.result = std::move(earlier);
      display_.count_finished();
      return report;
    }
  }

  display_.start(slot, media::video_name(video.path));
  extract::CancelFlag& cancel = flags_[slot];
  SlotSink sink(display_, slot, cancel);
  extract::JobEnvironment env = extract::JobEnvironment::of_this_process(&sink);
  env.grant = &sink;
  env.cancel = &cancel;
  if (options_.engine) env.engine = *options_.engine;
  auto result = extract::run_extraction(request, env);
  display_.finish(slot);
  if (!result.ok()) {
    report.error = fmt::format("{}: {}", video.path, result.error());
    return report;
  }
  // An ok result with the flag set means Ctrl-C stopped the run; the result still holds what was
  // saved. Only kDone runs mark their folder complete.
  report.outcome = cancel.is_set() ? VideoOutcome::kCancelled : VideoOutcome::kDone;
  if (report.outcome == VideoOutcome::kDone) {
    // A failure to mark is only logged; the video still counts as done.
    if (auto marked = mark_complete(request, *result); !marked.ok()) {
      spdlog::warn("{}: the folder is not marked complete: {}", video.path, marked.error());
    }
  }
  report.result = std::move(result).value();
  return report;
}

void LibraryRunner::deliver(std::size_t index, VideoReport report) {
  platform::MutexLock lock(mutex_);
  pending_[index] = std::move(report);
  // Drains the ready prefix. With reports 0, 2 and 3 pending and 1 missing, only 0 goes out; when
  // 1 arrives, 1, 2 and 3 go out in one call.
  while (reported_ < pending_.size() && pending_[reported_]) {
    const VideoReport& next = *pending_[reported_];
    // Called with mutex_ held, so reports reach the reporter one at a time and in list order,
    // whichever thread produced them.
    reporter_.report(next);
    switch (next.outcome) {
      case VideoOutcome::kDone:
        ++summary_.done;
        break;
      case VideoOutcome::kCancelled:
        ++summary_.cancelled;
        break;
      case VideoOutcome::kSkipped:
        ++summary_.skipped;
        break;
      case VideoOutcome::kFailed:
        ++summary_.failed;
        break;
    }
    // Skipped results come from earlier runs, so their scenes are not counted; a failed report has
    // no result.
    if (next.result && next.outcome != VideoOutcome::kSkipped) {
      summary_.scenes_saved += next.result->total_scenes;
    }
    // Frees the kept result once it has been reported.
    pending_[reported_].reset();
    ++reported_;
  }
}

}  // namespace

LibrarySummary run_library(const VideoLibrary& library, const LibraryRunOptions& options,
                           ProgressDisplay& display, VideoReporter& reporter) {
  LibraryRunner runner(library, options, display, reporter);
  return runner.run();
}

std::string summary_text(const LibrarySummary& summary) {
  std::string text =
      fmt::format("{} {} done", summary.done, summary.done == 1 ? "video" : "videos");
  if (summary.cancelled > 0) text += fmt::format(", {} cancelled", summary.cancelled);
  text += fmt::format(", {} skipped, {} failed", summary.skipped, summary.failed);
  if (summary.not_started > 0) text += fmt::format(", {} not started", summary.not_started);
  return fmt::format("{} | {} saved | {}", text, scenes_text(summary.scenes_saved),
                     clock_text(summary.seconds));
}

}  // namespace framora::cli
