// How `framora-cli extract` prints what became of each video on standard output.
//
// Text: one line per video, "NAME: 3 scenes saved in DIR", with " (cancelled)" after a run
// that Ctrl-C stopped and "NAME: 3 scenes saved in DIR earlier (skipped)" for a complete set
// found. JSON: the run's ExtractionResult, one object per line. CSV: a header line, then one
// row per scene: video (its path as found), scene (index from 1), frame (its number in the
// 15-per-second stream), time (seconds, three decimals), file (the picture's path). A skipped
// video prints its earlier result in every form. A failed video prints nothing on standard
// output; its error goes to standard error.
#ifndef FRAMORA_CLI_RESULT_PRINTER_H_
#define FRAMORA_CLI_RESULT_PRINTER_H_

#include <ostream>
#include <string>
#include <string_view>

#include "cli/library_run.h"
#include "cli/progress_display.h"

namespace framora::cli {

enum class ResultForm { kText, kJson, kCsv };

class ResultPrinter final : public VideoReporter {
 public:
  // Prints the CSV header at once. `out` and `display` must outlive the printer.
  ResultPrinter(ResultForm form, std::ostream& out, ProgressDisplay& display);
  void report(const VideoReport& report) override;

 private:
  std::string text_for(const VideoReport& report) const;

  const ResultForm form_;
  std::ostream& out_;
  ProgressDisplay& display_;
};

// One CSV field (RFC 4180): as it is, or inside double quotes with every quote doubled when
// it holds a comma, a quote, a line break, or space at either end.
std::string csv_field(std::string_view text);

}  // namespace framora::cli

#endif  // FRAMORA_CLI_RESULT_PRINTER_H_
