/*
 * Checks that a fresh AppLanguage starts at "en", keeps exactly "zh", and turns "zh-CN" and the
 * empty string back into "en".
 */
#include "shell/app_language.h"

#include <gtest/gtest.h>

namespace framora::shell {
namespace {

TEST(AppLanguageTest, KeepsZhOrFallsBackToEn) {
  AppLanguage language;
  EXPECT_EQ(language.get(), "en");
  language.set("zh");
  EXPECT_EQ(language.get(), "zh");
  language.set("zh-CN");
  EXPECT_EQ(language.get(), "en");
  language.set("zh");
  language.set("");
  EXPECT_EQ(language.get(), "en");
}

}  // namespace
}  // namespace framora::shell
