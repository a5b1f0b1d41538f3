#include "main/page_bridge.h"

#include <filesystem>
#include <utility>

#include "extract/progress.h"

namespace framora::main {

PageEvents::PageEvents(std::shared_ptr<desktop::EventChannel> channel,
                       std::shared_ptr<desktop::PictureRegistry> pictures)
    : channel_(std::move(channel)), pictures_(std::move(pictures)) {}

void PageEvents::emit(std::string_view event, const Json& payload) {
  if (event == extract::kProgressEventName && payload.is_object()) {
    const auto path = payload.find("current_frame_path");
    if (path != payload.end() && path->is_string()) {
      pictures_->allow_folder(std::filesystem::path(path->get<std::string>()).parent_path());
    }
  }
  channel_->emit(event, payload);
}

desktop::CommandRouter route_commands(
    std::shared_ptr<shell::CommandHandler> handler,
    std::shared_ptr<desktop::PictureRegistry> pictures) {
  return [handler = std::move(handler), pictures = std::move(pictures)](
             const std::string& name, const Json& args, desktop::CallReply reply) {
    const bool is_extraction = name == "extract_keyframes";
    handler->call(
        name, args,
        [reply = std::move(reply), pictures, is_extraction](shell::CommandOutcome outcome) {
          if (outcome.kind != shell::CommandOutcome::Kind::kAnswer) {
            return reply(fail(std::move(outcome.error)));
          }
          if (is_extraction && outcome.answer.is_object() &&
              outcome.answer.contains("output_dir") && outcome.answer["output_dir"].is_string()) {
            pictures->allow_folder(outcome.answer["output_dir"].get<std::string>());
          }
          reply(std::move(outcome.answer));
        });
  };
}

}  // namespace framora::main
