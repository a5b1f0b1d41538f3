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
#include "extract/folder_grant.h"
#include "shell/command_handler.h"

namespace framora::main {

// Forwards the handler's events to the page. Thread-safe, like the channel it feeds.
class PageEvents : public shell::EventSink {
 public:
  explicit PageEvents(std::shared_ptr<desktop::EventChannel> channel);

  void emit(std::string_view event, const Json& payload) override;

 private:
  std::shared_ptr<desktop::EventChannel> channel_;
};

// Allows each run's folder for the picture scheme. Thread-safe, like the registry it feeds.
class PictureSchemeGrant : public extract::FolderGrant {
 public:
  explicit PictureSchemeGrant(std::shared_ptr<desktop::PictureRegistry> pictures);

  void allow(const std::filesystem::path& folder) override;

 private:
  std::shared_ptr<desktop::PictureRegistry> pictures_;
};

// The router that runs the page's commands through `handler`: an answer resolves the page's
// call; a command's own error rejects it with kind "command", the shell's errors (unknown
// command, missing or ill-typed argument) with kind "shell".
desktop::CommandRouter route_commands(std::shared_ptr<shell::CommandHandler> handler);

}  // namespace framora::main

#endif  // FRAMORA_MAIN_PAGE_BRIDGE_H_
