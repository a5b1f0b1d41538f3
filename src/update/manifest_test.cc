/*
 * Tests parse_manifest on both manifest forms and on each failure it reports, matching the errors
 * by substring, and tests is_rfc3339_date_time on valid and invalid timestamps. Every parse uses
 * the same platform key, so a row passes only if the entry for that key is the one picked.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

namespace framora::update {
namespace {

constexpr const char* kPlatform = "linux-x86_64";

TEST(ManifestTest, ReadsThePlatformsFormAndTheTopLevelForm) {
  const struct {
    const char* name;
    const char* json;
    const char* url;
  } rows[] = {
      {"platforms",
       R"({"version": "1.1.0", "notes": "n", "pub_date": "2025-03-01T12:00:00Z",
           "platforms": {"windows-x86_64": {"url": "https://h/w.exe", "signature": "W"},
                         "linux-x86_64": {"url": "https://h/l.tar.xz", "signature": "L"}}})",
       "https://h/l.tar.xz"},
      {"top level", R"({"version": "v1.1.0", "url": "https://h/any", "signature": "L"})",
       "https://h/any"},
      {"platforms win over the top level",
       R"({"version": "1.1.0", "url": "https://h/any", "signature": "A",
           "platforms": {"linux-x86_64": {"url": "https://h/l.tar.xz", "signature": "L"}}})",
       "https://h/l.tar.xz"},
  };
  for (const auto& row : rows) {
    const Result<Release> release = parse_manifest(row.json, kPlatform);
    ASSERT_TRUE(release.ok()) << row.name << ": " << release.error();
    EXPECT_EQ(release->url, row.url) << row.name;
    EXPECT_EQ(release->signature, "L") << row.name;
    // "v1.1.0" in the second row must read as the same semantic version as "1.1.0".
    EXPECT_EQ(release->semantic_version, *SemanticVersion::parse("1.1.0")) << row.name;
  }
  const Result<Release> full = parse_manifest(rows[0].json, kPlatform);
  EXPECT_EQ(full->notes, "n");
  EXPECT_EQ(full->pub_date, "2025-03-01T12:00:00Z");
  // The written version text is kept with its "v" prefix.
  EXPECT_EQ(parse_manifest(rows[1].json, kPlatform)->version, "v1.1.0");
}

TEST(ManifestTest, FailsOnWhatTheCheckCannotUse) {
  const struct {
    const char* json;
    const char* error;
  } rows[] = {
      {"", "not a JSON object"},
      {"[1]", "not a JSON object"},
      {R"({"version": "1.1.0", "url": "https://h/a")", "not a JSON object"},
      {R"({"url": "https://h/a", "signature": "S"})", "no \"version\""},
      {R"({"version": 2, "url": "https://h/a", "signature": "S"})", "\"version\" is not text"},
      {R"({"version": "1.1", "url": "https://h/a", "signature": "S"})", "not a semantic version"},
      {R"({"version": "1.1.0", "notes": 3, "url": "https://h/a", "signature": "S"})",
       "\"notes\" is not text"},
      {R"({"version": "1.1.0", "pub_date": "yesterday", "url": "https://h/a", "signature": "S"})",
       "not an RFC 3339 date and time"},
      {R"({"version": "1.1.0", "pub_date": 1740830400, "url": "https://h/a", "signature": "S"})",
       "\"pub_date\" is not text"},
      {R"({"version": "1.1.0", "platforms": {"windows-x86_64": {"url": "u", "signature": "S"}}})",
       "no entry for linux-x86_64"},
      {R"({"version": "1.1.0", "platforms": {"linux-x86_64": "https://h/a"}})",
       "no entry for linux-x86_64"},
      {R"({"version": "1.1.0", "platforms": []})", "\"platforms\" is not an object"},
      {R"({"version": "1.1.0", "platforms": {"linux-x86_64": {"signature": "S"}}})",
       "no \"url\" for linux-x86_64"},
      {R"({"version": "1.1.0", "platforms": {"linux-x86_64": {"url": "https://h/a"}}})",
       "no \"signature\" for linux-x86_64"},
      {R"({"version": "1.1.0", "url": "https://h/a", "platforms": {}})", "no entry for"},
      {R"({"version": "1.1.0", "signature": "S"})", "no \"url\""},
      {R"({"version": "1.1.0", "url": "https://h/a", "signature": ""})", "no \"signature\""},
      {R"({"version": "1.1.0", "url": "https://h/a", "signature": null})", "no \"signature\""},
  };
  for (const auto& row : rows) {
    const Result<Release> release = parse_manifest(row.json, kPlatform);
    ASSERT_FALSE(release.ok()) << row.json;
    EXPECT_NE(release.error().find(row.error), std::string::npos)
        << row.json << " -> " << release.error();
  }
}

TEST(ManifestTest, ReadsRfc3339DatesAndTimes) {
  // These cover a lower-case "t" and "z", a leap second on a leap day, nine fraction digits, the
  // largest negative offset, and 2000, which is a leap year because it divides by 400.
  for (const char* text : {"2025-03-01T12:00:00Z", "2025-03-01t12:00:00z", "2024-02-29T23:59:60Z",
                           "2025-03-01T12:00:00.123456789+08:00", "2025-03-01T00:00:00-23:59",
                           "2000-02-29T00:00:00Z"}) {
    EXPECT_TRUE(is_rfc3339_date_time(text)) << text;
  }
  for (const char* text :
       {"", "2025-03-01", "2025-03-01T12:00:00", "2025-03-01 12:00:00Z", "2025-13-01T12:00:00Z",
        "2025-02-29T12:00:00Z", "1900-02-29T00:00:00Z", "2025-04-31T12:00:00Z",
        "2025-03-00T12:00:00Z", "2025-03-01T24:00:00Z", "2025-03-01T12:60:00Z",
        "2025-03-01T12:00:61Z", "2025-03-01T12:00:00.Z", "2025-03-01T12:00:00+0800",
        "2025-03-01T12:00:00+24:00", "2025-03-01T12:00:00Z ", "25-03-01T12:00:00Z",
        "2025-3-1T12:00:00Z", "2025-03-01T12:00:00+08:00:00"}) {
    EXPECT_FALSE(is_rfc3339_date_time(text)) << text;
  }
}

}  // namespace
}  // namespace framora::update
