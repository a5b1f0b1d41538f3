#include "cli/cli_app.h"

#include <cstdlib>

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include "cli/doctor_command.h"
#include "cli/extract_command.h"
#include "cli/invoke_command.h"
#include "cli/probe_command.h"
#include "platform/version.h"
#include "shell/logging.h"

namespace framora::cli {

namespace {

// The run's informational records are the window's fixed texts: on a terminal they would
// crowd the progress line, and a script that keeps standard error wants only what went wrong.
// So without FRAMORA_LOG only warnings and errors are shown, on a terminal or off it. -v asks
// for the informational records whatever the setting, -vv for the debug records too.
void apply_verbosity(int verbosity) {
  const auto at_most = [](spdlog::level::level_enum level) {
    if (spdlog::default_logger()->level() > level) spdlog::set_level(level);
  };
  if (verbosity >= 2) {
    at_most(spdlog::level::debug);
  } else if (verbosity == 1) {
    at_most(spdlog::level::info);
  } else {
    const char* filter = std::getenv(shell::kLogFilterVariable);
    const bool filter_set = filter != nullptr && filter[0] != '\0';
    if (!filter_set) spdlog::set_level(spdlog::level::warn);
  }
}

}  // namespace

int run_cli(int argc, char** argv) {
  shell::init_logging();
  CLI::App app{"Framora: one picture per scene of a video, optionally enlarged 2x to 4x.",
               "framora-cli"};
  app.set_version_flag("--version", std::string(kVersion));
  app.set_help_all_flag("--help-all", "Print the help of every sub-command too, and exit");
  app.require_subcommand(1);
  // Options of the program itself, such as -v, may also follow the sub-command.
  app.fallthrough();
  int verbosity = 0;
  app.add_flag("-v,--verbose", verbosity,
               "Show the run's informational log records too; -vv adds debug "
               "records (FRAMORA_LOG sets the filter, FRAMORA_LOG_STYLE the colour)");
  app.parse_complete_callback([&verbosity] { apply_verbosity(verbosity); });
  int exit_status = 0;
  add_invoke_command(app, &exit_status);
  add_probe_command(app, &exit_status);
  add_extract_command(app, &exit_status);
  add_doctor_command(app, &exit_status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }
  return exit_status;
}

}  // namespace framora::cli
