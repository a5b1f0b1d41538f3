// Minisign public keys (update::minisign::parse_public_key): any bytes as the key file's
// text, and as the Base64 of one, the form in which the build's settings carry the key.
#include <cstdint>

#include "check.h"
#include "update/minisign.h"

namespace minisign = framora::update::minisign;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = framora::fuzz::text_of(data, size);
  (void)minisign::parse_public_key(text);
  if (const auto file = minisign::decode_base64(text); file.ok()) {
    framora::fuzz::check(file->size() <= text.size() / 4 * 3, "Base64 shrinks by a quarter");
    if (const auto key = minisign::parse_public_key(*file); key.ok()) {
      framora::fuzz::check(!minisign::key_id_text(key->key_id).empty(), "a key id prints");
    }
  }
  return 0;
}
