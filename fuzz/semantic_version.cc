// Release versions (update::SemanticVersion::parse), as a manifest's "version" gives them:
// a version that reads prints as text that reads back to the same version.
#include "update/semantic_version.h"

#include <cstdint>
#include <string>

#include "check.h"

using framora::fuzz::check;
using framora::update::SemanticVersion;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto version = SemanticVersion::parse(framora::fuzz::text_of(data, size));
  if (!version) return 0;
  const std::string text = version->to_string();
  const auto again = SemanticVersion::parse(text);
  check(again.has_value(), "the canonical text reads");
  check(*again == *version && again->build == version->build, "and gives the same version");
  check(again->to_string() == text, "and prints the same");
  check((*version <=> *version) == 0, "a version equals itself");
  return 0;
}
