/*
 * Parses, prints and orders semantic versions. parse() peels the text from the outside in: the
 * optional leading "v", then the build metadata after the first "+", then the pre-release after
 * the first "-" of what is left, and last the three core numbers. split() checks each of these
 * pieces with a predicate. The comparison orders by major, minor and patch, puts a release after
 * its pre-releases, and compares pre-release identifiers one by one with compare_identifiers().
 * The build string never enters the order.
 */
#include "update/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace framora::update {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

// A numeric field: digits without a leading zero (but "0" itself), within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  // Rejects "", non-digits and leading zeros such as "01"; "0" alone passes because its size is 1.
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports a value past 2^64-1, such as 18446744073709551616, as out of range, so it
  // fails here instead of wrapping.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits at `separator`; every piece must pass `accept`.
template <typename Accept>
std::optional<std::vector<std::string>> split(std::string_view text, char separator,
                                              Accept accept) {
  std::vector<std::string> pieces;
  while (true) {
    const std::size_t at = text.find(separator);
    const std::string_view piece = text.substr(0, at);
    // An empty text, an empty piece between two separators ("a..b") or one after a trailing
    // separator ("1.0.") reaches accept() as "" and fails, because every predicate passed to split
    // rejects empty text.
    if (!accept(piece)) return std::nullopt;
    pieces.emplace_back(piece);
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

// Pre-release identifiers: numbers compare as numbers and before any text, texts in ASCII
// order, and a shorter list that is a prefix of a longer one comes first.
std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // Numbers without leading zeros: the longer is the larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // With equal lengths and no leading zeros, character order equals numeric order, so the number
    // is never converted and any length works.
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  SemanticVersion version;
  // The "+" is found before the "-" so that a hyphen inside build metadata, as in "1.0.0+a-b", is
  // not read as the start of a pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    if (!split(build, '.', is_identifier)) return std::nullopt;
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  // Only the first "-" splits, since identifiers may hold hyphens: "1.0.0-rc-1" has the single
  // identifier "rc-1". A leading "-", as in "-1.0.0", leaves an empty core, which fails.
  if (const std::size_t minus = text.find('-'); minus != std::string_view::npos) {
    auto pre = split(text.substr(minus + 1), '.', [](std::string_view id) {
      return is_identifier(id) && (!is_digits(id) || id.size() == 1 || id[0] != '0');
    });
    if (!pre) return std::nullopt;
    version.pre_release = std::move(*pre);
    text = text.substr(0, minus);
  }
  auto core = split(text, '.', [](std::string_view n) { return parse_number(n).has_value(); });
  if (!core || core->size() != 3) return std::nullopt;
  version.major = *parse_number((*core)[0]);
  version.minor = *parse_number((*core)[1]);
  version.patch = *parse_number((*core)[2]);
  return version;
}

std::string SemanticVersion::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) {
    text += (i == 0 ? "-" : ".") + pre_release[i];
  }
  if (!build.empty()) text += "+" + build;
  return text;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release comes after all of its pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto c = compare_identifiers(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  // When all shared identifiers are equal, the longer list is newer, so 1.1.0-alpha <
  // 1.1.0-alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace framora::update
