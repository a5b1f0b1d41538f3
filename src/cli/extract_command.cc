/*
 * Defines the extract sub-command. add_extract_command binds every option into one shared
 * ExtractOptions, which the callback hands to run_extract after parsing. run_extract finds the
 * videos among the given files and folders and copies the settings into LibraryRunOptions. It runs
 * the library with a ProgressDisplay on standard error and a ResultPrinter on standard output in
 * the chosen form. It then prints a summary and maps the outcome to an exit status: 130 when
 * interrupted, otherwise 1 when a video failed or an input could not be used, else 0.
 */
#include "cli/extract_command.h"

#include <iostream>
#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli/library_run.h"
#include "cli/progress_display.h"
#include "cli/result_printer.h"
#include "cli/video_library.h"
#include "extract/extraction_job.h"
#include "extract/frame_engine.h"
#include "media/video_files.h"
#include "output/image_format.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "shell/default_output_dir.h"

namespace framora::cli {

namespace {

constexpr int kInterruptedStatus = 130;  // 128 + SIGINT, as shells report it.

struct ExtractOptions {
  std::vector<std::string> videos;  // Files and folders.
  std::string output_dir;           // Empty: the default output folder.
  // The settings, with the request's defaults; the video and the folder are filled per run.
  extract::ExtractionRequest request = [] {
    extract::ExtractionRequest defaults;
    defaults.lang = "en";
    return defaults;
  }();
  // The picture format's name, parsed into the request once the command line is read.
  std::string format = std::string(output::extension_of(extract::kDefaultImageFormat));
  bool json = false;
  bool csv = false;
  std::size_t jobs = 1;
  bool skip_done = false;
  std::string engine;  // Empty: what FRAMORA_ENGINE says.
};

// What --help says of a setting's range: the window's, and this command's when it differs.
template <typename T>
std::string range_help(const extract::SettingLimits<T>& limits) {
  // For instance, limits 0 to 1 on both sides give "the window offers 0 to 1, and so does this
  // command"; a command-line maximum equal to T's largest value is worded "N or more".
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

int run_extract(const ExtractOptions& options) {
  // An empty -o means the default output folder, taken as text and then turned into a path.
  const std::string base =
      options.output_dir.empty() ? shell::default_output_dir_text() : options.output_dir;
  const VideoLibrary library = find_videos(options.videos, platform::path_from_text(base));
  // Input errors are printed up front but do not stop the run; they only make the exit status 1.
  for (const std::string& error : library.errors) std::cerr << error << '\n';

  LibraryRunOptions run_options;
  run_options.settings = options.request;
  run_options.settings.image_format = output::image_kind(options.format);
  run_options.jobs = options.jobs;
  run_options.skip_done = options.skip_done;
  // Set only when --engine was given; otherwise run_options keeps its own engine value.
  if (!options.engine.empty()) run_options.engine = extract::parse_frame_engine(options.engine);
  const bool live = platform::stderr_is_live_terminal();
  ProgressDisplay display(live, options.jobs, library.videos.size());
  // --json is checked first here, though the two flags are also made exclusive when they are
  // registered.
  const ResultForm form = options.json  ? ResultForm::kJson
                          : options.csv ? ResultForm::kCsv
                                        : ResultForm::kText;
  LibrarySummary summary;
  {
    // The log redirection exists only on a live terminal; it and the printer sit in an inner scope
    // so both are destroyed before the summary is printed.
    std::optional<LogAroundProgress> log_around;
    if (live) log_around.emplace(display);
    ResultPrinter printer(form, std::cout, display);
    summary = run_library(library, run_options, display, printer);
  }
  std::cerr << summary_text(summary) << '\n';
  // An interruption decides the status even when some videos also failed.
  if (summary.interrupted) return kInterruptedStatus;
  return summary.failed > 0 || !library.errors.empty() ? 1 : 0;
}

}  // namespace

void add_extract_command(CLI::App& app, int* exit_status) {
  // Shared so the option bindings and the callback, which outlive this function inside the app,
  // keep one ExtractOptions alive.
  auto options = std::make_shared<ExtractOptions>();
  CLI::App* extract = app.add_subcommand("extract", "Save one picture per scene of each video");
  extract->footer(
      "Standard error shows the progress (a live line on a terminal), warnings, errors and a "
      "closing summary. The run's own informational log records appear with -v (-vv adds "
      "debug records), or as FRAMORA_LOG sets (e.g. FRAMORA_LOG=info). Ctrl-C stops every "
      "run at its next picture; each still reports what it saved (exit status 130).");
  extract
      ->add_option("videos", options->videos,
                   fmt::format("Video files, and folders searched to any depth for videos "
                               "({}) in path order",
                               fmt::join(media::kVideoExtensions, ", ")))
      ->required();
  extract->add_option("-o,--output", options->output_dir,
                      "Folder under which each video's folder is made; a video found in a "
                      "folder goes under the same subfolders (default: the Videos folder's "
                      "extracted_frames)");
  // CLI::Range limits --jobs to 1 through 64, and capture_default_str shows the default of 1 in
  // the help.
  extract
      ->add_option("-j,--jobs", options->jobs,
                   "Videos to run at once. Each run already decodes on more than one "
                   "core, so more helps mainly with many short or small videos, or with "
                   "cores to spare; each run also holds its pictures in memory")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{64}));
  extract->add_flag("--skip-done", options->skip_done,
                    "Skip a video whose folder holds the complete set of an earlier run "
                    "with the same settings, and report that run's result");
  extract::ExtractionRequest& request = options->request;
  const auto& threshold = extract::kSceneThreshold;
  // The command-line bounds, not the window's, are enforced; the help text mentions both.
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
  // No range check: the static_assert above ties the limits to the whole uint32 range, which the
  // option's type already enforces, and it stops compiling if those limits change.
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
  // The accepted --format names come from kImageFormats, so a format added there is accepted here
  // with no further change.
  std::vector<std::string> formats;
  for (const output::ImageFormat& format : output::kImageFormats) {
    formats.emplace_back(format.name);
  }
  extract->add_option("--format", options->format, "Picture format")
      ->capture_default_str()
      ->check(CLI::IsMember(formats));
  extract->add_option("--lang", request.lang, "Language of error texts")
      ->capture_default_str()
      ->check(CLI::IsMember({"en", "zh"}));
  // A build without the in-process engine accepts only pipe, so --engine cannot name an engine the
  // build lacks.
  if constexpr (extract::kInProcessEngineBuilt) {
    extract
        ->add_option("--engine", options->engine,
                     "What decodes the video: inprocess (the default) or pipe (an FFmpeg child "
                     "writing raw pictures; default when FRAMORA_ENGINE=pipe)")
        ->check(CLI::IsMember({"inprocess", "pipe"}));
  } else {
    extract
        ->add_option("--engine", options->engine,
                     "What decodes the video: pipe, an FFmpeg child writing raw pictures (the "
                     "only engine of this build, which lacks FFmpeg's decoding libraries)")
        ->check(CLI::IsMember({"pipe"}));
  }
  // The option handle is kept so --csv can exclude it; CLI11 then refuses both flags together as a
  // parse error.
  CLI::Option* json = extract->add_flag("--json", options->json,
                                        "Print each video's result as one JSON object per line");
  extract
      ->add_flag("--csv", options->csv,
                 "Print one CSV row per scene: video, scene, frame, time (seconds), file")
      ->excludes(json);
  // Runs after parsing, when every bound option holds its final value; the shared pointer keeps
  // the options alive until then.
  extract->callback([options, exit_status] { *exit_status = run_extract(*options); });
}

}  // namespace framora::cli
