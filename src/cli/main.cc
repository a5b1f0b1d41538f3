#include "cli/cli_app.h"
#include "platform/process_setup.h"

int main(int argc, char** argv) {
  framora::platform::set_up_process();
  return framora::cli::run_cli(argc, argv);
}
