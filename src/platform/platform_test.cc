/*
 * Checks the helpers whose behaviour is the same on every system. The cases are path text
 * conversions and the verbatim-prefix stripping, the resource folder rule on a temporary tree,
 * UTF-8 decoding, replacement, trimming and ASCII lowering, and UTF-16 conversion in both
 * directions. They also check json_text's replacement of invalid bytes and its key order, and that
 * the peak resident size grows once memory is written.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/json.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "testing/test_support.h"

namespace framora::platform {
namespace {

TEST(PathsTest, DisplayPathDropsVerbatimPrefixes) {
  // In C++ source, "\\\\?\\C:\\v\\out" is the text \\?\C:\v\out, so the prefix is dropped and the
  // rest is kept.
  EXPECT_EQ(display_path("\\\\?\\C:\\v\\out"), "C:\\v\\out");
  EXPECT_EQ(display_path("/home/u/out"), "/home/u/out");
}

TEST(PathsTest, TextAndPathsRoundTrip) {
  for (const std::string text :
       {"plain", "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD", "\xF0\x9F\x98\x80 a b"}) {
    // Each sample is valid UTF-8, so both conversions must return the same bytes.
    EXPECT_EQ(path_to_text(path_from_text(text)), text);
    EXPECT_EQ(path_bytes(path_from_text(text)), text);
  }
}

TEST(PathsTest, ResourceFolderInstalledOrBesideTheProgram) {
  testing::TempDir dir;
  const auto bin = dir / "bin";
  std::filesystem::create_directories(bin);
  // The folder is checked three times: with neither folder it gives nothing; with "resources" it
  // gives that folder; once share/framora also exists, the installed layout wins.
  EXPECT_FALSE(resource_dir_for(bin).has_value());
  std::filesystem::create_directories(bin / "resources");
  EXPECT_EQ(resource_dir_for(bin), bin / "resources");
  std::filesystem::create_directories(dir / "share" / "framora");
  EXPECT_EQ(resource_dir_for(bin), dir / "share" / "framora");
}

TEST(TextTest, Utf8LossyAndTrim) {
  EXPECT_EQ(utf8_lossy("ok \xE4\xB8\xAD"), "ok \xE4\xB8\xAD");
  EXPECT_EQ(utf8_lossy("a\xC3"), "a\xEF\xBF\xBD");
  // These three bytes encode a surrogate, which UTF-8 forbids. Each byte becomes its own
  // replacement, since next_code_point advances one byte per bad sequence.
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // An overlong encoding of an ASCII character is rejected.
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  EXPECT_EQ(trim(" \t x y \r\n"), "x y");
  // trim also removes multi-byte whitespace at both ends, not only ASCII spaces and line ends.
  EXPECT_EQ(trim("\xE3\x80\x80wide\xC2\xA0"), "wide");
}

TEST(TextTest, NextCodePointDecodesOneCharacterOrOneBadByte) {
  struct Case {
    std::string_view text;
    char32_t value;
    std::size_t length;
    bool valid;
  };
  const Case cases[] = {
      {"a", U'a', 1, true},
      {"\xC3\xA9!", U'\u00E9', 2, true},
      {"\xEF\xBC\x91", U'\uFF11', 3, true},  // Full-width digit one.
      {"\xF0\x9F\x8E\xAC", U'\U0001F3AC', 4, true},
      {"\xC3", U'\uFFFD', 1, false},          // Cut short.
      {"\xC0\xAF", U'\uFFFD', 1, false},      // Overlong.
      {"\xED\xA0\x80", U'\uFFFD', 1, false},  // Surrogate.
      {"\xFF", U'\uFFFD', 1, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // An invalid sequence always yields length 1, so a caller advancing by length resumes at the
    // very next byte.
    const CodePoint got = next_code_point(cases[i].text);
    EXPECT_EQ(got.value, cases[i].value);
    EXPECT_EQ(got.length, cases[i].length);
    EXPECT_EQ(got.valid, cases[i].valid);
  }
}

TEST(TextTest, AsciiLowerTouchesOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower(".JPG"), ".jpg");
  EXPECT_EQ(ascii_lower("Scene_01.WebP"), "scene_01.webp");
  EXPECT_EQ(ascii_lower("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");  // É stays É.
}

TEST(JsonTextTest, ReplacesInvalidUtf8InsteadOfFailing) {
  Json json = Json::object();
  json["path"] = std::string("/tmp/a\xff") + "b";
  // ordered_json keeps insertion order, so "path" comes before "n" in the text below.
  json["n"] = 1;
  EXPECT_EQ(json_text(json),
            "{\"path\":\"/tmp/a\xEF\xBF\xBD"
            "b\",\"n\":1}");
  // With indent 2, each level is indented by two spaces and each element sits on its own line.
  EXPECT_EQ(json_text(Json::array({1}), 2), "[\n  1\n]");
}

TEST(MemoryTest, PeakGrowsWithMemoryTouched) {
  const long long before = peak_resident_bytes();
  ASSERT_GT(before, 0);
  // 64 MiB: far above what the test program holds beforehand.
  constexpr std::size_t kBytes = 64 << 20;
  std::string touched(kBytes, 'x');  // Every page written, so every page resident.
  // Reading touched[kBytes / 2] after the second measurement keeps the string in use until then.
  EXPECT_GE(peak_resident_bytes(), static_cast<long long>(kBytes)) << touched[kBytes / 2];
}

TEST(TextTest, Utf16ConversionsReplaceWhatCannotBeConverted) {
  EXPECT_EQ(utf16_to_utf8(u"ok \u00E9\u4E2D\U0001F600"), "ok \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_to_utf16("ok \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), u"ok \u00E9\u4E2D\U0001F600");
  // Unpaired surrogates and invalid UTF-8 become U+FFFD.
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  // The invalid byte after "a" becomes one U+FFFD code unit.
  EXPECT_EQ(utf8_to_utf16("a\xFF"), u"a\uFFFD");
}

}  // namespace
}  // namespace framora::platform
