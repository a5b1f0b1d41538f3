/*
 * Turns the update manifest's JSON text into a Release for one platform key, failing with a
 * message that says which member is wrong, and checks RFC 3339 timestamps by fixed character
 * positions. parse_manifest reads the top-level members in order (version, notes, pub_date), then
 * picks either the "platforms" entry or the top-level object and reads url and signature from it.
 * Small helpers read fixed-width digit runs, validate calendar days, and read text members where
 * JSON null counts as absent.
 */
#include "update/manifest.h"

#include <nlohmann/json.hpp>

namespace framora::update {
namespace {

using Json = nlohmann::json;

// Reads exactly `count` digits at `at` as a number.
std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t count) {
  // Also rejects reads past the end, so a short text fails here instead of being indexed out of
  // range. At most four digits are read, so `value` cannot overflow.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not, because it divides by 100 but not by
// 400.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The caller checks first that `month` is in 1..12, so the table index stays within 0..11.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// A text member: fails when present with another type, nothing when absent.
Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
  const auto it = object.find(key);
  // A JSON null is treated the same as a missing member.
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return fail(std::string("the manifest's \"") + key + "\" is not text");
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::string> required_text(const Json& object, const char* key, std::string_view where) {
  Result<std::optional<std::string>> text = optional_text(object, key);
  if (!text) return fail(text.error());
  // An empty string counts as missing, so `"signature": ""` fails the same way as no signature.
  if (!text->has_value() || (*text)->empty()) {
    // `where` adds the platform to the message, for example ` for linux-x86_64`, or adds nothing
    // for the top-level form.
    return fail("the manifest has no \"" + std::string(key) + "\"" + std::string(where));
  }
  return std::move(**text);
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS
  const auto year = digits_at(text, 0, 4);
  const auto month = digits_at(text, 5, 2);
  const auto day = digits_at(text, 8, 2);
  const auto hour = digits_at(text, 11, 2);
  const auto minute = digits_at(text, 14, 2);
  const auto second = digits_at(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return false;
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  // The month range is tested before days_in_month is called; short-circuit evaluation keeps 0 or
  // 13 away from its table. Seconds may reach 60 to allow a leap second.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 60) {
    return false;
  }
  std::size_t at = 19;
  // A fraction of a second: "." and at least one digit.
  if (at < text.size() && text[at] == '.') {
    // For "12:00:00.5+08:00", `first` is 20 and `at` stops at 21 on '+'; for ".Z", `at` stays at
    // `first` and the text is rejected.
    const std::size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return false;
  }
  // An offset is required; a text that ends after the seconds or the fraction is rejected.
  if (at >= text.size()) return false;
  if (text[at] == 'Z' || text[at] == 'z') return at + 1 == text.size();
  if (text[at] != '+' && text[at] != '-') return false;
  // For "+08:00" at index `at`, the digits sit at `at`+1 and `at`+4; the second read succeeds only
  // if the text is at least `at`+6 long, so reading `text[at + 3]` is safe, and the length test
  // rejects anything after the offset.
  const auto offset_hour = digits_at(text, at + 1, 2);
  const auto offset_minute = digits_at(text, at + 4, 2);
  return offset_hour && offset_minute && text[at + 3] == ':' && at + 6 == text.size() &&
         *offset_hour <= 23 && *offset_minute <= 59;
}

Result<Release> parse_manifest(std::string_view json_text, std::string_view platform_key) {
  // With exceptions off, malformed or truncated text yields a discarded value instead of throwing.
  const Json manifest = Json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (manifest.is_discarded() || !manifest.is_object()) {
    return fail("the update manifest is not a JSON object");
  }

  Release release;
  Result<std::string> version = required_text(manifest, "version", "");
  if (!version) return fail(version.error());
  const auto semantic = SemanticVersion::parse(*version);
  if (!semantic)
    return fail("the manifest's version \"" + *version + "\" is not a semantic version");
  // The text is kept as written, for example "v1.1.0", while semantic_version holds the parsed
  // form used for comparisons.
  release.version = std::move(*version);
  release.semantic_version = *semantic;

  Result<std::optional<std::string>> notes = optional_text(manifest, "notes");
  if (!notes) return fail(notes.error());
  release.notes = notes->value_or("");

  Result<std::optional<std::string>> pub_date = optional_text(manifest, "pub_date");
  if (!pub_date) return fail(pub_date.error());
  if (pub_date->has_value() && !is_rfc3339_date_time(**pub_date)) {
    return fail("the manifest's pub_date \"" + **pub_date + "\" is not an RFC 3339 date and time");
  }
  release.pub_date = std::move(*pub_date);

  // `entry` points into `manifest`, which lives until the function returns.
  const Json* entry = &manifest;
  std::string where;
  // When "platforms" is present it is the only source, even if the top level also has url and
  // signature or the object is empty.
  if (const auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) return fail("the manifest's \"platforms\" is not an object");
    const auto found = platforms->find(std::string(platform_key));
    // A platform whose value is not an object is reported as having no entry.
    if (found == platforms->end() || !found->is_object()) {
      return fail("the manifest has no entry for " + std::string(platform_key));
    }
    entry = &*found;
    where = " for " + std::string(platform_key);
  }
  Result<std::string> url = required_text(*entry, "url", where);
  if (!url) return fail(url.error());
  Result<std::string> signature = required_text(*entry, "signature", where);
  if (!signature) return fail(signature.error());
  release.url = std::move(*url);
  release.signature = std::move(*signature);
  return release;
}

}  // namespace framora::update
