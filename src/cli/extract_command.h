// `framora-cli extract VIDEO...`: one extraction run per video, as the window would start it.
//
// Options default to the page's (sensitivity 0.35, minimum scene length 15 pictures, scale 1,
// JPEG, English, the default output folder; the in-process decoder unless --engine or
// FRAMORA_ENGINE says "pipe"). Progress goes to standard error: a live line on
// a terminal, plain lines about once a second otherwise. Ctrl-C cancels the run at its next
// check point; the run still reports what it saved, later videos are skipped, and the exit
// status is 130. The result goes to standard output: a short summary per video, or with
// --json one ExtractionResult object per video, one per line. A video that fails prints its
// error text on standard error and the exit status becomes 1; the other videos still run.
#ifndef FRAMORA_CLI_EXTRACT_COMMAND_H_
#define FRAMORA_CLI_EXTRACT_COMMAND_H_

#include <CLI/CLI.hpp>

namespace framora::cli {

// Registers the `extract` sub-command on `app`; its callback stores the exit status in
// `*exit_status`, which must outlive parsing.
void add_extract_command(CLI::App& app, int* exit_status);

}  // namespace framora::cli

#endif  // FRAMORA_CLI_EXTRACT_COMMAND_H_
