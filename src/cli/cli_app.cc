#include "cli/cli_app.h"

#include <CLI/CLI.hpp>

#include "cli/extract_command.h"
#include "cli/invoke_command.h"
#include "cli/probe_command.h"
#include "platform/version.h"
#include "shell/logging.h"

namespace framora::cli {

int run_cli(int argc, char** argv) {
  shell::init_logging();
  CLI::App app{"Framora: one picture per scene of a video, optionally enlarged 2x to 4x.",
               "framora-cli"};
  app.set_version_flag("--version", std::string(kVersion));
  app.require_subcommand(1);
  int exit_status = 0;
  add_invoke_command(app, &exit_status);
  add_probe_command(app, &exit_status);
  add_extract_command(app, &exit_status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }
  return exit_status;
}

}  // namespace framora::cli
