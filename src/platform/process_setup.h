// Settings every program of ours makes once, first thing in main(), and its arguments.
#ifndef FRAMORA_PLATFORM_PROCESS_SETUP_H_
#define FRAMORA_PLATFORM_PROCESS_SETUP_H_

#include <string>
#include <vector>

namespace framora::platform {

// A write past the process's file-size limit (RLIMIT_FSIZE, `ulimit -f`) fails with "File too
// large", which the picture writers report like a full disk, instead of ending the program
// with SIGXFSZ and a half-written temporary file. Children get the default back (subprocess.h).
// On Windows: no error dialog box for the program or its children, and UTF-8 for the console.
void set_up_process();

// The program's arguments, its name first, as UTF-8: `argv` itself on Linux; on Windows the
// wide command line (the C runtime's `argv` holds only what the ANSI code page can).
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_PROCESS_SETUP_H_
