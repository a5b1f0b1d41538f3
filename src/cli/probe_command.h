// `framora-cli probe VIDEO`: what the probe reads from a video.
#ifndef FRAMORA_CLI_PROBE_COMMAND_H_
#define FRAMORA_CLI_PROBE_COMMAND_H_

#include <CLI/CLI.hpp>

namespace framora::cli {

// Prints the video's name, size, rate, duration and frame count (or its JSON with --json);
// exit status 1 with the error text on standard error when FFmpeg is missing or the probe
// fails.
void add_probe_command(CLI::App& app, int* exit_status);

}  // namespace framora::cli

#endif  // FRAMORA_CLI_PROBE_COMMAND_H_
