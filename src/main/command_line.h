// What the desktop program reads from its command line.
//
// One optional video, which the window opens as if the user had chosen it in its open
// dialog (a file manager's "Open With" passes it this way), and three switches: --help and
// --version, which print and end the program before any window exists, and --automation,
// for automated tests only (README). Anything else is an error.
#ifndef FRAMORA_MAIN_COMMAND_LINE_H_
#define FRAMORA_MAIN_COMMAND_LINE_H_

#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace framora::main {

struct CommandLine {
  bool automation = false;
  // The video to open, made absolute against the working folder; its existence is not
  // checked here (the page probes it like any chosen video).
  std::optional<std::string> launch_path;
};

// Either the command line to start with, or the exit status to end with at once: 0 after
// --help or --version (printed on `out`), 2 after a usage error (explained on `err`).
using ParsedCommandLine = std::variant<CommandLine, int>;

ParsedCommandLine parse_command_line(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err);

}  // namespace framora::main

#endif  // FRAMORA_MAIN_COMMAND_LINE_H_
