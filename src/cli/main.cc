#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "platform/process_setup.h"

int main(int argc, char** argv) {
  framora::platform::set_up_process();
  // The arguments as UTF-8, whatever the system handed the C runtime.
  std::vector<std::string> arguments = framora::platform::program_arguments(argc, argv);
  std::vector<char*> utf8_argv;
  for (std::string& argument : arguments) utf8_argv.push_back(argument.data());
  utf8_argv.push_back(nullptr);
  return framora::cli::run_cli(static_cast<int>(arguments.size()), utf8_argv.data());
}
