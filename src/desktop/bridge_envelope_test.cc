/*
 * Checks the exact envelope text for answers and for each error kind, and which posted texts parse
 * into a call.
 */
#include "desktop/bridge_envelope.h"

#include <gtest/gtest.h>

namespace framora::desktop {
namespace {

TEST(BridgeEnvelopeTest, AnswersAndErrorsWithTheirKind) {
  using Kind = CallError::Kind;
  const struct {
    CallResult result;
    const char* text;
  } cases[] = {
      // clang-format off
      {Json("1.0.0"),                                      R"({"ok":"1.0.0"})"},
      {Json(nullptr),                                      R"({"ok":null})"},
      {CallError{Kind::kCommand, "无法解析视频分辨率"},    R"({"err":{"message":"无法解析视频分辨率","kind":"command"}})"},
      {CallError{Kind::kShell, "command nope not found"},  R"({"err":{"message":"command nope not found","kind":"shell"}})"},
      {CallError{Kind::kPermission, "permission denied"},  R"({"err":{"message":"permission denied","kind":"permission"}})"},
      // A service's own failure, made with fail(), is the shell's.
      {fail("the window is closed"),                       R"({"err":{"message":"the window is closed","kind":"shell"}})"},
      // clang-format on
  };
  // The comparison is on the whole text, so key order and the absence of spaces are part of what
  // each case checks.
  for (const auto& c : cases) EXPECT_EQ(envelope_text(c.result), c.text);
}

TEST(BridgeEnvelopeTest, ParsesCallsAndRefusesEverythingElse) {
  const auto call = parse_bridge_call(R"({"name":"get_video_info","args":{"path":"/v/a.mp4"}})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->name, "get_video_info");
  EXPECT_EQ(call->args, Json({{"path", "/v/a.mp4"}}));
  // A call posted without "args" still gets an empty object, not a null.
  EXPECT_EQ(parse_bridge_call(R"({"name":"get_app_version"})")->args, Json::object());
  // Empty text, text that is not JSON, an array, an object without a name and one whose name is a
  // number are all refused.
  for (const char* text : {"", "not json", "[]", R"({"args":{}})", R"({"name":7})"}) {
    EXPECT_FALSE(parse_bridge_call(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace framora::desktop
