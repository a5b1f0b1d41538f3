// build/framora: the desktop program. Start-up runs in this order: logging, the desktop
// shell with its services, the command handler, the application context (built on a thread
// with an 8 MiB stack), then the event loop until the window closes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <spdlog/spdlog.h>

#include "desktop/app_context.h"
#include "desktop/desktop_shell.h"
#include "desktop/services.h"
#include "desktop/update_service.h"
#include "main/command_line.h"
#include "main/page_bridge.h"
#include "output/upscale_stage.h"
#include "platform/paths.h"
#include "platform/process_setup.h"
#include "platform/subprocess.h"
#include "platform/thread_priority.h"
#include "platform/version.h"
#include "shell/command_handler.h"
#include "shell/logging.h"
#include "update/update_settings.h"

namespace desktop = framora::desktop;

namespace {

// Where the upscale stage looks for the GPU upscaler and its models, which the user adds to
// an installation (README), as paths inside the program's folder (the parent of its bin/).
// The self-updater carries them into each new version. A place outside that folder is left
// out.
std::vector<std::filesystem::path> upscaler_paths() {
  const auto dirs = framora::platform::ProgramDirs::of_this_process();
  if (!dirs.executable_dir) return {};
  const std::filesystem::path program_dir = dirs.executable_dir->parent_path();
  std::vector<std::filesystem::path> paths;
  for (const auto& place :
       {framora::output::upscaler_path(dirs), framora::output::upscaler_models_dir(dirs)}) {
    if (!place) continue;
    const std::filesystem::path inside = place->lexically_relative(program_dir);
    if (!inside.empty() && *inside.begin() != "..") paths.push_back(inside);
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  framora::platform::set_up_process();
  framora::shell::init_logging();
  spdlog::debug("starting");

  // --help and --version end here, before any window exists.
  const framora::main::ParsedCommandLine parsed =
      framora::main::parse_command_line(argc, argv, std::cout, std::cerr);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const auto& command_line = std::get<framora::main::CommandLine>(parsed);
  desktop::ShellOptions options;
  options.argv.assign(argv, argv + argc);
  options.automation = command_line.automation;
  options.launch_path = command_line.launch_path;
  desktop::DesktopShell shell(options);

  // Self-update comes first. Only a program started for automation lets the environment
  // replace the update server, its key and the certificates to trust.
  framora::update::UpdaterSettings update_settings = framora::update::build_settings(
      std::string(framora::kVersion), command_line.automation
                                          ? framora::update::RunMode::kAutomation
                                          : framora::update::RunMode::kNormal);
  update_settings.kept_paths = upscaler_paths();
  shell.register_service(
      desktop::make_update_service(std::move(update_settings), shell.restart_target()));

  // The page's other services. The back end starts its child processes itself
  // (platform/subprocess.h), and the page has no use for file-system access: neither is a
  // service the page could reach.
  shell.register_service(desktop::make_process_service(shell.restart_target()));
  shell.register_service(desktop::make_opener_service());
  shell.register_service(desktop::make_dialog_service(shell.dialog_answers()));

  auto events = std::make_shared<framora::main::PageEvents>(shell.events());
  auto grant = std::make_shared<framora::main::PictureSchemeGrant>(shell.pictures());
  // A run's threads, FFmpeg's and the writers' all start from the command's worker thread and
  // inherit its lower priority: on two cores without a GPU the window paints on the processor
  // and must come first, or the page stutters for the whole run.
  auto handler = std::make_shared<framora::shell::CommandHandler>(
      events, grant, [] { framora::platform::lower_this_thread_priority(); });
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
