// The command surface's argument decoder, fed as the window's bridge feeds it: the text the
// page posts ({"name": COMMAND, "args": {...}}) read by the bridge's own parse_bridge_call(),
// then the named command's arguments decoded. Nothing runs: CommandHandler::check_arguments
// stops after decoding.
#include <cstdint>

#include "check.h"
#include "desktop/bridge_envelope.h"
#include "platform/json.h"
#include "shell/command_handler.h"

using framora::fuzz::check;
using Kind = framora::shell::CommandOutcome::Kind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto call = framora::desktop::parse_bridge_call(framora::fuzz::text_of(data, size));
  if (!call) return 0;
  const auto refused = framora::shell::CommandHandler::check_arguments(call->name, call->args);
  if (refused) {
    check(refused->kind == Kind::kUnknownCommand || refused->kind == Kind::kBadArgument,
          "only the shell's own errors before a command runs");
    check(!refused->error.empty(), "a refusal says why");
    // The refusal travels back to the page inside the bridge's envelope.
    const framora::desktop::CallResult answer =
        framora::desktop::CallError{framora::desktop::CallError::Kind::kShell, refused->error};
    check(!framora::desktop::envelope_text(answer).empty(), "the refusal serialises");
  }
  return 0;
}
