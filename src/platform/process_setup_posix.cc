// Linux: SIGXFSZ ignored; the arguments are the bytes the program was given.
#include "platform/process_setup.h"

#include <csignal>

namespace framora::platform {

void set_up_process() { std::signal(SIGXFSZ, SIG_IGN); }

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace framora::platform
