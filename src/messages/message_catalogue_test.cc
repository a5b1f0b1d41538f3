/*
 * Pins the table's contents and the translate() fallbacks: a changed text, a reordered or lost
 * entry, or a looser language match fails here.
 */
#include "messages/message_catalogue.h"

#include <vector>

#include <gtest/gtest.h>

namespace framora::messages {
namespace {

// The lengths are compared by position, so moving an entry fails as surely as editing one; the 12
// to 22 byte bounds on keys also catch an empty entry.
TEST(MessageCatalogueTest, TextsHaveTheirPublishedByteLengths) {
  // UTF-8 byte lengths of every text, in table order: a changed character shows up here.
  const std::vector<std::size_t> english = {62, 20, 74, 33, 36, 31, 35, 21, 26, 31,
                                            22, 25, 17, 26, 22, 53, 47, 44, 38, 70, 48};
  const std::vector<std::size_t> chinese = {68, 20, 63, 24, 30, 26, 29, 18, 22, 27,
                                            24, 21, 15, 34, 21, 49, 49, 40, 59, 60, 57};
  const auto entries = message_catalogue();
  ASSERT_EQ(entries.size(), 21u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].key);
    EXPECT_EQ(entries[i].english.size(), english[i]);
    EXPECT_EQ(entries[i].chinese.size(), chinese[i]);
    EXPECT_GE(entries[i].key.size(), 12u);
    EXPECT_LE(entries[i].key.size(), 22u);
  }
}

// Only the exact language zh selects Chinese; an unknown key, including one differing only in case
// and the empty key, comes back as given in either language.
TEST(MessageCatalogueTest, ChineseOnlyForExactlyZh) {
  struct Case {
    std::string_view key, language, expected;
  };
  const Case cases[] = {
      {"ffmpeg_run_failed", "zh", "运行 FFmpeg 失败"},
      {"ffmpeg_run_failed", "en", "Failed to run FFmpeg"},
      {"ffmpeg_run_failed", "fr", "Failed to run FFmpeg"},
      {"ffmpeg_run_failed", "", "Failed to run FFmpeg"},
      {"ffmpeg_run_failed", "zh-CN", "Failed to run FFmpeg"},
      {"ffmpeg_run_failed", "ZH", "Failed to run FFmpeg"},
      {"ffmpeg_run_failed", "zh ", "Failed to run FFmpeg"},
      {"no_such_key", "zh", "no_such_key"},
      {"no_such_key", "en", "no_such_key"},
      {"", "zh", ""},
      {"FFMPEG_RUN_FAILED", "zh", "FFMPEG_RUN_FAILED"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(translate(c.key, c.language), c.expected) << c.key << " / '" << c.language << "'";
  }
}

}  // namespace
}  // namespace framora::messages
