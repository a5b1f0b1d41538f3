// Minisign signatures (update::minisign::parse_signature): any bytes as the signature file's
// text and as the Base64 the manifest carries it in; a signature that reads is then checked
// against a fixed key and message, which must refuse it unless the fuzzer forged Ed25519.
#include <cstdint>
#include <string>

#include "check.h"
#include "update/minisign.h"

namespace minisign = framora::update::minisign;

namespace {

void try_signature(std::string_view text) {
  const auto signature = minisign::parse_signature(text);
  if (!signature.ok()) return;
  minisign::PublicKey key;
  key.key_id = signature->key_id;  // Past the key-id check, into the signature itself.
  key.key.fill(0x5a);
  framora::fuzz::check(!minisign::verify(key, *signature, "package").ok(),
                       "an arbitrary signature does not verify");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = framora::fuzz::text_of(data, size);
  try_signature(text);
  if (const auto file = minisign::decode_base64(text); file.ok()) try_signature(*file);
  return 0;
}
