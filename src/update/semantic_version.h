// Versions in semantic-version order (semver.org 2.0.0), the order in which releases follow
// one another: 1.0.10 comes after 1.0.9, and a pre-release (1.1.0-beta.2) comes before its
// release (1.1.0). Build metadata (+...) is kept but takes no part in the order.
#ifndef FRAMORA_UPDATE_SEMANTIC_VERSION_H_
#define FRAMORA_UPDATE_SEMANTIC_VERSION_H_

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framora::update {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // Dot-separated identifiers after "-"; empty: a release.
  std::string build;                     // Text after "+", without it; ignored by the order.

  // Reads "MAJOR.MINOR.PATCH[-PRE][+BUILD]" with an optional leading "v". Numbers have no
  // leading zeros and fit in 64 bits; identifiers are non-empty [0-9A-Za-z-]. Nothing for
  // anything else.
  static std::optional<SemanticVersion> parse(std::string_view text);

  // The canonical text, without the "v": "1.0.10-beta.2+linux".
  std::string to_string() const;

  // Release order. Two versions that differ only in build metadata are equal.
  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) {
    return (a <=> b) == 0;
  }
};

}  // namespace framora::update

#endif  // FRAMORA_UPDATE_SEMANTIC_VERSION_H_
