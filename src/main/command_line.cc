#include "main/command_line.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace framora::main {

CommandLine parse_command_line(std::vector<std::string> argv) {
  CommandLine line;
  bool options_ended = false;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& argument = argv[i];
    if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (!options_ended && argument == "--automation") {
      line.options.automation = true;
    } else if ((!options_ended && argument.starts_with("-")) || argument.empty() ||
               line.options.launch_path) {
      line.ignored.push_back(argument);
    } else {
      // Relative to where the program was started, which is where the user meant it.
      std::error_code error;
      const std::filesystem::path absolute = std::filesystem::absolute(argument, error);
      line.options.launch_path = error ? argument : absolute.string();
    }
  }
  line.options.argv = std::move(argv);
  return line;
}

}  // namespace framora::main
