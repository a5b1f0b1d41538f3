/*
 * Adapters between the desktop shell and the command handler. PageEvents hands emitted events to
 * the shell's channel, and PictureSchemeGrant hands allowed folders to the picture registry.
 * route_commands wraps the handler as the shell's router and turns each command outcome into a
 * reply.
 */
#include "main/page_bridge.h"

#include <utility>

namespace framora::main {

PageEvents::PageEvents(std::shared_ptr<desktop::EventChannel> channel)
    : channel_(std::move(channel)) {}

void PageEvents::emit(std::string_view event, const Json& payload) {
  channel_->emit(event, payload);
}

PictureSchemeGrant::PictureSchemeGrant(std::shared_ptr<desktop::PictureRegistry> pictures)
    : pictures_(std::move(pictures)) {}

void PictureSchemeGrant::allow(const std::filesystem::path& folder) {
  pictures_->allow_folder(folder);
}

desktop::CommandRouter route_commands(std::shared_ptr<shell::CommandHandler> handler) {
  // The router holds the handler by shared pointer, so the handler lives as long as the router.
  // `reply` is moved into the completion callback.
  return [handler = std::move(handler)](const std::string& name, const Json& args,
                                        desktop::CallReply reply) {
    handler->call(name, args, [reply = std::move(reply)](shell::CommandOutcome outcome) {
      using Kind = shell::CommandOutcome::Kind;
      switch (outcome.kind) {
        case Kind::kAnswer:
          return reply(std::move(outcome.answer));
        case Kind::kCommandError:
          return reply(
              desktop::CallError{desktop::CallError::Kind::kCommand, std::move(outcome.error)});
        // These two kinds leave the switch and reach the shell-kind reply below. The listed answer
        // and command-error cases return before it, so each of them replies once.
        case Kind::kUnknownCommand:
        case Kind::kBadArgument:
          break;
      }
      reply(desktop::CallError{desktop::CallError::Kind::kShell, std::move(outcome.error)});
    });
  };
}

}  // namespace framora::main
