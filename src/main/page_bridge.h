// The back end as the desktop page sees it: the program's commands routed from the page to
// the command handler, and the handler's events sent to the page. Both also tell the
// picture registry about every output folder a run creates, so that the page can show the
// pictures of this process's runs and nothing else.
#ifndef FRAMORA_MAIN_PAGE_BRIDGE_H_
#define FRAMORA_MAIN_PAGE_BRIDGE_H_

#include <memory>
#include <string_view>

#include "desktop/desktop_shell.h"
#include "shell/command_handler.h"

namespace framora::main {

// Forwards the handler's events to the page. Thread-safe, like the channel it feeds.
class PageEvents : public shell::EventSink {
 public:
  PageEvents(std::shared_ptr<desktop::EventChannel> channel,
             std::shared_ptr<desktop::PictureRegistry> pictures);

  // For "extraction-progress", allows the folder of the payload's `current_frame_path`
  // before the event goes out, so the page can show that picture at once.
  void emit(std::string_view event, const Json& payload) override;

 private:
  std::shared_ptr<desktop::EventChannel> channel_;
  std::shared_ptr<desktop::PictureRegistry> pictures_;
};

// The router that runs the page's commands through `handler`: an answer resolves the page's
// call, a command's error text or the shell's own error text rejects it. An answer of
// `extract_keyframes` allows its `output_dir` for pictures.
desktop::CommandRouter route_commands(
    std::shared_ptr<shell::CommandHandler> handler,
    std::shared_ptr<desktop::PictureRegistry> pictures);

}  // namespace framora::main

#endif  // FRAMORA_MAIN_PAGE_BRIDGE_H_
