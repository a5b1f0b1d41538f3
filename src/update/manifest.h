// The update manifest: the JSON file at the update endpoint that names the newest release,
// and where this system finds its package.
//
//   {"version": "1.1.0", "notes": "...", "pub_date": "2025-03-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64>"}}}
//
// Instead of "platforms", "url" and "signature" may stand at the top level; that entry then
// serves every system. "signature" is the Base64 text of a minisign signature file.
#ifndef FRAMORA_UPDATE_MANIFEST_H_
#define FRAMORA_UPDATE_MANIFEST_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "update/semantic_version.h"

namespace framora::update {

// One release for one system, as the manifest offers it.
struct Release {
  std::string version;                  // As written in the manifest.
  SemanticVersion semantic_version;     // The same, read.
  std::string notes;                    // Empty when the manifest has none.
  std::optional<std::string> pub_date;  // RFC 3339, as written; nothing when absent.
  std::string url;                      // The package's https address.
  std::string signature;                // Base64 of the package's minisign signature file.
};

// Reads a manifest and picks the entry for `platform_key` ("linux-x86_64"). Fails, saying
// what is wrong, on text that is not a JSON object, a "version" that is not a semantic
// version, a "notes" that is not text, a "pub_date" that is not an RFC 3339 date and time,
// no entry for the platform, or an entry without a text "url" and "signature". "platforms"
// is used whenever it is present; the top-level form only without it.
Result<Release> parse_manifest(std::string_view json_text, std::string_view platform_key);

// Whether `text` is an RFC 3339 date and time ("2025-03-01T12:00:00Z",
// "2025-03-01t12:00:00.5+08:00"): a real calendar date, hours 00-23, minutes 00-59,
// seconds 00-60, and an offset "Z" or ±HH:MM.
bool is_rfc3339_date_time(std::string_view text);

}  // namespace framora::update

#endif  // FRAMORA_UPDATE_MANIFEST_H_
