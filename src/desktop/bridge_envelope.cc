/*
 * Turns the text the page posts into a BridgeCall, and turns a CallResult into the envelope the
 * page unpacks; kind_name gives the envelope its error kind.
 */
#include "desktop/bridge_envelope.h"

#include <utility>

namespace framora::desktop {

std::optional<BridgeCall> parse_bridge_call(std::string_view text) {
  // The third argument turns parse exceptions off, so text that is not JSON gives a value that is
  // not an object and is refused below instead of throwing.
  Json call = Json::parse(text, nullptr, false);
  if (!call.is_object()) return std::nullopt;
  const auto name = call.find("name");
  if (name == call.end() || !name->is_string()) return std::nullopt;
  // A missing "args" becomes an empty object; a present one is taken as it is, whatever its JSON
  // type.
  return BridgeCall{name->get<std::string>(), call.value("args", Json::object())};
}

std::string envelope_text(const CallResult& result) {
  Json envelope = Json::object();
  if (result.ok()) {
    envelope["ok"] = result.value();
  } else {
    Json error = Json::object();
    error["message"] = result.error().message;
    error["kind"] = kind_name(result.error().kind);
    envelope["err"] = std::move(error);
  }
  return json_text(envelope);
}

std::string_view kind_name(CallError::Kind kind) {
  switch (kind) {
    case CallError::Kind::kCommand:
      return "command";
    case CallError::Kind::kPermission:
      return "permission";
    case CallError::Kind::kShell:
      // kShell falls through to the return after the switch, which also names any value outside
      // the enumerators "shell".
      break;
  }
  return "shell";
}

}  // namespace framora::desktop
