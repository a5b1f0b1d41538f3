// Running the videos of an `extract` command line: one after another, or several at once.
//
// Each video gets the window's extraction run (extract::run_extraction) with the command's
// settings, on one of `jobs` worker threads. Each worker has a cancel flag of its own, so
// that one run starting (which clears its flag) never clears another's request. Ctrl-C
// (SIGINT) sets every flag: each running run stops at its next picture and still returns what
// it saved, and no further video starts. A second Ctrl-C ends the program at once.
//
// With `skip_done`, a video whose folder already holds a complete set for the same settings
// (complete_set.h) is not run again; its earlier result is reported instead. A run that ends
// by itself marks its folder complete.
#ifndef FRAMORA_CLI_LIBRARY_RUN_H_
#define FRAMORA_CLI_LIBRARY_RUN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/progress_display.h"
#include "cli/video_library.h"
#include "extract/extraction_job.h"
#include "extract/frame_engine.h"

namespace framora::cli {

enum class VideoOutcome {
  kDone,       // The run ended by itself.
  kCancelled,  // Ctrl-C stopped the run; result holds what it saved.
  kSkipped,    // An earlier complete set; result is that run's.
  kFailed,     // error says why; no result.
};

// What became of one video. Handed to the reporter in the order of the list.
struct VideoReport {
  const LibraryVideo* video = nullptr;  // Points into the library being run.
  VideoOutcome outcome = VideoOutcome::kFailed;
  std::optional<extract::ExtractionResult> result;
  std::string error;
};

// Receives each video's report, in list order, one call at a time (from any worker).
class VideoReporter {
 public:
  virtual ~VideoReporter() = default;
  virtual void report(const VideoReport& report) = 0;
};

struct LibraryRunOptions {
  // The settings of every run; video_path and output_base_dir are set per video.
  extract::ExtractionRequest settings;
  std::size_t jobs = 1;  // Runs at once; 1 or more.
  bool skip_done = false;
  // What decodes the pictures; none: the engine FRAMORA_ENGINE names.
  std::optional<extract::FrameEngine> engine;
};

// Counts for the closing summary.
struct LibrarySummary {
  std::size_t done = 0;
  std::size_t cancelled = 0;
  std::size_t skipped = 0;
  std::size_t failed = 0;
  std::size_t not_started = 0;     // Left when Ctrl-C came.
  std::uint64_t scenes_saved = 0;  // By this command's runs (done and cancelled).
  double seconds = 0.0;            // Wall time of the whole command.
  bool interrupted = false;        // Ctrl-C came.
};

// Runs every video of `library` and returns the counts. Installs the Ctrl-C handler for the
// time of the call. `display` and `reporter` must be thread-safe as their headers say.
LibrarySummary run_library(const VideoLibrary& library, const LibraryRunOptions& options,
                           ProgressDisplay& display, VideoReporter& reporter);

// "3 videos done, 1 skipped, 0 failed | 42 scenes saved | 1:05", with the cancelled and the
// not-started videos named when there are any.
std::string summary_text(const LibrarySummary& summary);

}  // namespace framora::cli

#endif  // FRAMORA_CLI_LIBRARY_RUN_H_
