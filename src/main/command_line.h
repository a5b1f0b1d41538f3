// The desktop program's command line: `framora [--automation] [VIDEO]`.
//
// VIDEO is a video to take at start, as a file manager's "Open With" passes it; the page
// takes it like a chosen one. --automation is for automated tests (desktop_shell.h). Any
// other option, and every path after the first, is ignored with a warning; "--" ends the
// options, so a path may start with "-".
#ifndef FRAMORA_MAIN_COMMAND_LINE_H_
#define FRAMORA_MAIN_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "desktop/desktop_shell.h"

namespace framora::main {

struct CommandLine {
  desktop::ShellOptions options;     // With argv as given and launch_path made absolute.
  std::vector<std::string> ignored;  // The arguments the program does not take.
};

// Reads `argv` (the program's name first). Never fails.
CommandLine parse_command_line(std::vector<std::string> argv);

}  // namespace framora::main

#endif  // FRAMORA_MAIN_COMMAND_LINE_H_
