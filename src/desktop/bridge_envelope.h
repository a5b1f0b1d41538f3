// The text that travels over the bridge: a call as the page script posts it, and the
// envelope of its answer, which the page script unpacks.
//
//   call:    {"name": "get_video_info", "args": {"path": "/v/a.mp4"}}
//   answer:  {"ok": VALUE}
//   failure: {"err": {"message": "...", "kind": "command" | "shell" | "permission"}}
//
// window.__FRAMORA__.invoke() resolves with VALUE, or rejects with the plain object under
// "err". Pure functions; any thread.
#ifndef FRAMORA_DESKTOP_BRIDGE_ENVELOPE_H_
#define FRAMORA_DESKTOP_BRIDGE_ENVELOPE_H_

#include <optional>
#include <string>
#include <string_view>

#include "desktop/service.h"

namespace framora::desktop {

struct BridgeCall {
  std::string name;
  Json args;  // An empty object when the page sent none.
};

// The call in the text the page posted, or nothing when the text is not a JSON object with
// a text "name".
std::optional<BridgeCall> parse_bridge_call(std::string_view text);

// The envelope of `result` as JSON text; text that is not valid UTF-8 is replaced.
std::string envelope_text(const CallResult& result);

// "command", "shell" or "permission".
std::string_view kind_name(CallError::Kind kind);

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_BRIDGE_ENVELOPE_H_
