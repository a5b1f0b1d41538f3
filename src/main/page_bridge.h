// The back end as the desktop page sees it: the program's commands routed from the page to
// the command handler, and the handler's events sent to the page. The folder of every run is
// allowed for the picture scheme before the run's first event names one of its pictures, so
// that the page can show the pictures of this process's runs and nothing else.
#ifndef FRAMORA_MAIN_PAGE_BRIDGE_H_
#define FRAMORA_MAIN_PAGE_BRIDGE_H_

#include <filesystem>
#include <memory>
#include <string_view>

#include "desktop/desktop_shell.h"
#include "shell/command_handler.h"

namespace framora::main {

// Forwards the handler's events to the page and its runs' folders to the picture registry.
// Thread-safe, like the channel and the registry it feeds.
class PageEvents : public shell::EventSink {
 public:
  PageEvents(std::shared_ptr<desktop::EventChannel> channel,
             std::shared_ptr<desktop::PictureRegistry> pictures);

  void emit(std::string_view event, const Json& payload) override;
  void output_folder(const std::filesystem::path& folder) override;

 private:
  std::shared_ptr<desktop::EventChannel> channel_;
  std::shared_ptr<desktop::PictureRegistry> pictures_;
};

// The router that runs the page's commands through `handler`: an answer resolves the page's
// call; a command's own error rejects it with kind "command", the shell's errors (unknown
// command, missing or ill-typed argument) with kind "shell".
desktop::CommandRouter route_commands(std::shared_ptr<shell::CommandHandler> handler);

}  // namespace framora::main

#endif  // FRAMORA_MAIN_PAGE_BRIDGE_H_
