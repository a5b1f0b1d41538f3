// `framora-cli invoke NAME [ARGS_JSON] [--events FILE]`: any command through the very same
// handler the window uses.
#ifndef FRAMORA_CLI_INVOKE_COMMAND_H_
#define FRAMORA_CLI_INVOKE_COMMAND_H_

#include <CLI/CLI.hpp>

namespace framora::cli {

// Exit status: 0 with the answer's JSON on standard output; 1 with a command's own error text
// on standard error; 2 with the shell's error (unknown command, bad argument, bad JSON).
// Events sent during the call go, one JSON line {"event": NAME, "payload": ...} each, to
// --events FILE ("-": standard error).
void add_invoke_command(CLI::App& app, int* exit_status);

}  // namespace framora::cli

#endif  // FRAMORA_CLI_INVOKE_COMMAND_H_
