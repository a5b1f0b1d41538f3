// The update manifest the updater downloads (update::parse_manifest): any bytes as its JSON.
#include <cstdint>

#include "check.h"
#include "update/manifest.h"

using framora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto release =
      framora::update::parse_manifest(framora::fuzz::text_of(data, size), "linux-x86_64");
  if (!release.ok()) return 0;
  // The version as parsed must equal what SemanticVersion::parse gives for the manifest's own
  // version text, so the two readings of one string cannot drift apart.
  const auto version = framora::update::SemanticVersion::parse(release->version);
  check(version && *version == release->semantic_version, "the version as read is the text's");
  check(!release->url.empty() && !release->signature.empty(), "a url and a signature");
  // An absent pub_date passes; a present one must satisfy is_rfc3339_date_time.
  check(!release->pub_date || framora::update::is_rfc3339_date_time(*release->pub_date),
        "a pub_date is RFC 3339");
  return 0;
}
