#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/service.h"

namespace framora::desktop {
namespace {

using Answer = std::optional<std::optional<std::string>>;

TEST(DialogAnswersTest, HandsOutPathsAndCancelsInOrderThenNothing) {
  Result<DialogAnswers> answers = DialogAnswers::parse(R"(["/videos/a clip.mp4", null, "/out"])");
  ASSERT_TRUE(answers.ok()) << answers.error();
  EXPECT_EQ(answers->next(), Answer("/videos/a clip.mp4"));
  EXPECT_EQ(answers->next(), Answer(std::in_place, std::nullopt));  // A cancelled dialog.
  EXPECT_EQ(answers->next(), Answer("/out"));
  // Used up: the real dialog is shown from now on.
  EXPECT_FALSE(answers->next().has_value());
}

TEST(DialogAnswersTest, RefusesAnythingButAnArrayOfTextsAndNulls) {
  for (const char* text : {"", "not json", "{}", "\"/a\"", "[1]", "[\"/a\", true]", "[[\"/a\"]]"}) {
    EXPECT_FALSE(DialogAnswers::parse(text).ok()) << text;
  }
  EXPECT_TRUE(DialogAnswers::parse("[]").ok());
}

}  // namespace
}  // namespace framora::desktop
