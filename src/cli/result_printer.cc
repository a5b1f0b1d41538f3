/*
 * Prints each video's report as text, JSON or CSV on the given stream. Every write goes through
 * the progress display so the live line is moved aside first. The constructor writes the CSV
 * header once. report() then sends a failure's error to standard error and passes any result
 * through text_for().
 */
#include "cli/result_printer.h"

#include <cstdio>
#include <iostream>

#include <fmt/format.h>

#include "cli/run_texts.h"
#include "shell/json_codec.h"

namespace framora::cli {

namespace {

constexpr std::string_view kCsvHeader = "video,scene,frame,time,file\n";

// Writes one row per key frame and quotes the video path and the picture path when needed; the
// time has three decimals, so 12.5 seconds gives "12.500".
std::string csv_rows(const std::string& video, const extract::ExtractionResult& result) {
  std::string rows;
  for (const extract::KeyFrameRecord& record : result.frames) {
    rows += fmt::format("{},{},{},{:.3f},{}\n", csv_field(video), record.scene_index,
                        record.frame_number, record.timestamp, csv_field(record.path));
  }
  return rows;
}

}  // namespace

// A field is plain when it has no comma, quote, CR or LF and no space at either end; an empty
// field counts as plain and stays empty. Otherwise each quote is doubled and the field is wrapped:
// say "hi" becomes "say ""hi""" inside quotes.
std::string csv_field(std::string_view text) {
  const bool plain = text.find_first_of(",\"\r\n") == std::string_view::npos &&
                     (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

ResultPrinter::ResultPrinter(ResultForm form, std::ostream& out, ProgressDisplay& display)
    : form_(form), out_(out), display_(display) {
  // The header is written and flushed before any report, so it comes first even when no video
  // succeeds.
  if (form_ == ResultForm::kCsv) out_ << kCsvHeader << std::flush;
}

void ResultPrinter::report(const VideoReport& report) {
  // A report without a result is a failure: only its error text reaches standard error, and
  // nothing goes to out_.
  if (!report.result) {
    display_.around([&] { std::fprintf(stderr, "%s\n", report.error.c_str()); });
    return;
  }
  // The text is formatted before the display's lock is taken, so the formatting does not run under
  // it.
  const std::string text = text_for(report);
  display_.around([&] { out_ << text << std::flush; });
}

std::string ResultPrinter::text_for(const VideoReport& report) const {
  const extract::ExtractionResult& result = *report.result;
  switch (form_) {
    case ResultForm::kJson:
      return json_text(shell::to_json(result)) + '\n';
    case ResultForm::kCsv:
      return csv_rows(report.video->path, result);
    case ResultForm::kText:
      break;
  }
  // Only text form shows the outcome; JSON and CSV have already returned without any marker.
  const char* tail = report.outcome == VideoOutcome::kCancelled ? " (cancelled)"
                     : report.outcome == VideoOutcome::kSkipped ? " earlier (skipped)"
                                                                : "";
  return fmt::format("{}: {} saved in {}{}\n", result.video_name, scenes_text(result.total_scenes),
                     result.output_dir, tail);
}

}  // namespace framora::cli
