// `framora-cli extract VIDEO|FOLDER...`: one extraction run per video, as the window would
// start it, for a single video or a library of them.
//
// Options default to the page's (extract/request_limits.h), English and the default output
// folder; the in-process decoder decodes unless --engine or FRAMORA_ENGINE says "pipe". Folders are searched for videos (video_library.h); --jobs N
// runs N videos at once and --skip-done leaves out those already done (library_run.h).
// Progress goes to standard error (progress_display.h); the result of each video to standard
// output, in list order (result_printer.h): a line of text, a JSON object (--json) or CSV
// rows (--csv). Standard error ends with a summary of the videos done, skipped and failed,
// the scenes saved and the time taken. Exit status: 0; 1 when a video failed or a folder
// could not be searched; 130 after Ctrl-C.
#ifndef FRAMORA_CLI_EXTRACT_COMMAND_H_
#define FRAMORA_CLI_EXTRACT_COMMAND_H_

#include <CLI/CLI.hpp>

namespace framora::cli {

// Registers the `extract` sub-command on `app`; its callback stores the exit status in
// `*exit_status`, which must outlive parsing.
void add_extract_command(CLI::App& app, int* exit_status);

}  // namespace framora::cli

#endif  // FRAMORA_CLI_EXTRACT_COMMAND_H_
