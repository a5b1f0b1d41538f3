/*
 * Tests how the live progress line is fitted to the terminal's width, and how clock times and the
 * end-of-command summary are worded.
 */
#include "cli/progress_display.h"

#include <gtest/gtest.h>

#include "cli/library_run.h"
#include "cli/run_texts.h"

namespace framora::cli {
namespace {

TEST(ProgressDisplayTest, FitsTheLiveLineToTheTerminal) {
  const struct {
    const char* text;
    std::size_t columns;
    const char* fitted;
  } cases[] = {
      {"clip: 50%", 20, "clip: 50%"},
      {"clip: 50%", 9, "clip: 50%"},
      {"clip: 50%", 8, "clip: 5…"},
      {"视频: 50%", 9, "视频: 50%"},  // Each of the two characters takes two columns.
      {"视频: 50%", 8, "视频: 5…"},
      {"视频", 3, "视…"},
      {"视频", 2, "…"},
  };
  // A cut keeps room for the one-column "…": "视频" in 3 columns keeps one two-column character plus
  // "…", while in 2 columns only "…" fits.
  for (const auto& c : cases) {
    EXPECT_EQ(fit_to_columns(c.text, c.columns), c.fitted) << c.text << " in " << c.columns;
  }
}

TEST(ProgressDisplayTest, WordsTimesAndTheSummary) {
  // clock_text rounds to whole seconds, so 0.4 gives "0:00", and a negative value gives "--".
  EXPECT_EQ(clock_text(0.4), "0:00");
  EXPECT_EQ(clock_text(65), "1:05");
  EXPECT_EQ(clock_text(3725), "1:02:05");
  EXPECT_EQ(clock_text(-1), "--");

  LibrarySummary summary;
  summary.done = 1;
  summary.seconds = 12;
  summary.scenes_saved = 1;
  // In the first case cancelled and not_started are zero and left out; a count of one takes the
  // singular "video" and "scene".
  EXPECT_EQ(summary_text(summary), "1 video done, 0 skipped, 0 failed | 1 scene saved | 0:12");
  summary.done = 3;
  summary.cancelled = 1;
  summary.skipped = 2;
  summary.failed = 1;
  summary.not_started = 4;
  summary.scenes_saved = 42;
  summary.seconds = 65;
  EXPECT_EQ(summary_text(summary),
            "3 videos done, 1 cancelled, 2 skipped, 1 failed, 4 not started | 42 scenes saved "
            "| 1:05");
}

}  // namespace
}  // namespace framora::cli
