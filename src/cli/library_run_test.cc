#include "cli/library_run.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/mutex.h"
#include "testing/test_support.h"

// The library runner in this process, several runs at once, so that ThreadSanitizer (the
// tsan preset) watches its workers, the display and the reporter together; the end-to-end
// tests drive the same through framora-cli.
namespace framora::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Each report as "NAME OUTCOME FRAME,FRAME,...", in the order received, from any worker.
class RecordingReporter final : public VideoReporter {
 public:
  void report(const VideoReport& report) override {
    std::string line = fs::path(report.video->path).stem().string();
    line += report.outcome == VideoOutcome::kDone      ? " done"
            : report.outcome == VideoOutcome::kSkipped ? " skipped"
                                                       : " other: " + report.error;
    if (report.result) {
      std::vector<std::uint64_t> frames;
      for (const auto& record : report.result->frames) frames.push_back(record.frame_number);
      line += fmt::format(" {}", fmt::join(frames, ","));
    }
    platform::MutexLock lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() {
    platform::MutexLock lock(mutex_);
    return lines_;
  }

 private:
  platform::Mutex mutex_;
  std::vector<std::string> lines_ GUARDED_BY(mutex_);
};

TEST(LibraryRunTest, RunsAtOnceReportInListOrderAndSkipWhatIsDone) {
  testing::TempDir tmp;
  // Clips of one to four scenes of 15 pictures, so each report is its own video's.
  const std::vector<testing::Segment> colours = {
      {"red", 15}, {"blue", 15}, {"green", 15}, {"white", 15}};
  fs::create_directories(tmp / "videos");
  for (std::size_t scenes = 1; scenes <= colours.size(); ++scenes) {
    testing::make_colour_clip(tmp / "videos", fmt::format("clip{}.mp4", scenes),
                              {colours.begin(), colours.begin() + scenes}, 32, 24);
  }
  const VideoLibrary library = find_videos({(tmp / "videos").string()}, tmp / "out");
  ASSERT_EQ(library.videos.size(), 4u);
  LibraryRunOptions options;
  options.settings.lang = "en";
  options.jobs = 3;
  options.skip_done = true;

  // The logger exists before the workers start, as the program sets it up first thing.
  testing::LogCapture log;
  const auto run = [&] {
    ProgressDisplay display(/*live=*/false, options.jobs, library.videos.size());
    RecordingReporter reporter;
    const LibrarySummary summary = run_library(library, options, display, reporter);
    return std::pair(summary, reporter.lines());
  };
  const auto [first, first_lines] = run();
  EXPECT_EQ(first.done, 4u);
  EXPECT_EQ(first.scenes_saved, 10u);
  EXPECT_THAT(first_lines, ElementsAre("clip1 done 1", "clip2 done 1,16", "clip3 done 1,16,31",
                                       "clip4 done 1,16,31,46"));

  // Every folder is complete now: the second time each video is skipped, its scenes read back.
  const auto [second, second_lines] = run();
  EXPECT_EQ(second.skipped, 4u);
  EXPECT_EQ(second.scenes_saved, 0u);
  EXPECT_THAT(second_lines, ElementsAre("clip1 skipped 1", "clip2 skipped 1,16",
                                        "clip3 skipped 1,16,31", "clip4 skipped 1,16,31,46"));
  EXPECT_EQ(log.count(spdlog::level::err, ""), 0u);
}

}  // namespace
}  // namespace framora::cli
