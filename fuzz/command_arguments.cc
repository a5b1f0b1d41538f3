// The command surface's argument decoder, fed as the window's bridge feeds it: the text the
// page posts, {"name": COMMAND, "args": {...}}, read as JSON, then the named command's
// arguments decoded. Nothing runs: CommandHandler::check_arguments stops after decoding.
#include <cstdint>

#include "check.h"
#include "platform/json.h"
#include "shell/command_handler.h"

using framora::Json;
using framora::fuzz::check;
using Kind = framora::shell::CommandOutcome::Kind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Json call = Json::parse(framora::fuzz::text_of(data, size), nullptr,
                                /*allow_exceptions=*/false);
  if (!call.is_object()) return 0;
  const auto name = call.find("name");
  if (name == call.end() || !name->is_string()) return 0;
  const Json args = call.value("args", Json::object());
  const auto refused =
      framora::shell::CommandHandler::check_arguments(name->get<std::string>(), args);
  if (refused) {
    check(refused->kind == Kind::kUnknownCommand || refused->kind == Kind::kBadArgument,
          "only the shell's own errors before a command runs");
    check(!refused->error.empty(), "a refusal says why");
    // The refusal travels back to the page as JSON text.
    check(!framora::json_text(Json(refused->error)).empty(), "the refusal serialises");
  }
  return 0;
}
