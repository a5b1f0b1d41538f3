// The JSON value every layer passes around, and its one conversion to text.
//
// Objects keep their keys in insertion order (nlohmann::ordered_json), because the page
// contract fixes the order of the keys in answers and events.
#ifndef FRAMORA_PLATFORM_JSON_H_
#define FRAMORA_PLATFORM_JSON_H_

#include <string>

#include <nlohmann/json.hpp>

namespace framora {

using Json = nlohmann::ordered_json;

// `json` as text: compact, or pretty with `indent` spaces per level. Text that is not valid
// UTF-8 is written with U+FFFD in place of the bad bytes rather than failing, so a path with
// a stray byte never stops an answer or an event.
inline std::string json_text(const Json& json, int indent = -1) {
  return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace framora

#endif  // FRAMORA_PLATFORM_JSON_H_
