// build/framora: the desktop program. Start-up runs in this order: logging, the desktop
// shell with its services, the command handler, the application context (built on a thread
// with an 8 MiB stack), then the event loop until the window closes.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

#include "main/page_bridge.h"
#include "desktop/app_context.h"
#include "desktop/desktop_shell.h"
#include "desktop/services.h"
#include "platform/process_setup.h"
#include "platform/subprocess.h"
#include "shell/command_handler.h"
#include "shell/logging.h"

namespace desktop = framora::desktop;

int main(int argc, char** argv) {
  framora::platform::set_up_process();
  framora::shell::init_logging();
  spdlog::debug("starting");

  // The program reads no arguments of its own except the automated tests' switch.
  desktop::ShellOptions options;
  options.argv.assign(argv, argv + argc);
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
  desktop::DesktopShell shell(options);

  // The page's services. The back end starts its child processes itself
  // (platform/subprocess.h), and the page has no use for file-system access: neither is a
  // service the page could reach.
  shell.register_service(desktop::make_process_service());
  shell.register_service(desktop::make_opener_service());
  shell.register_service(desktop::make_dialog_service());

  auto events = std::make_shared<framora::main::PageEvents>(shell.events(), shell.pictures());
  auto handler = std::make_shared<framora::shell::CommandHandler>(events);
  shell.set_command_router(framora::main::route_commands(handler));

  desktop::AppContext context = desktop::build_app_context_on_large_stack();
  spdlog::debug("application context built");

  framora::Result<int> status = shell.run(std::move(context));
  if (!status) {
    std::fprintf(stderr, "error while running the application: %s\n", status.error().c_str());
  }
  // Runs still in progress are not waited for: their threads end with the process. Their
  // children (FFmpeg, the upscaler) go now with everything they started; the kernel would end
  // the children themselves, but not what they started.
  framora::platform::end_all_children();
  spdlog::default_logger()->flush();
  std::fflush(nullptr);
  std::_Exit(status ? *status : 101);
}
