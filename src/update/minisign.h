// Minisign public keys and signatures: reading their files and verifying a file with them.
//
// A public-key file is an "untrusted comment:" line and a Base64 line holding the algorithm
// "Ed", an 8-byte key id and a 32-byte Ed25519 key. A signature file has four lines: an
// "untrusted comment:" line; a Base64 line with the algorithm, the key id and the 64-byte
// signature of the file; a "trusted comment: " line; and a Base64 line with the global
// signature, which signs the file signature followed by the trusted comment's text. The
// algorithm "ED" signs the BLAKE2b-512 hash of the file (what minisign writes by default),
// the legacy "Ed" signs the file itself. The untrusted comments are not verified by anyone
// and are ignored.
//
// The parse functions take untrusted text of any size and never read outside it; they are
// the fuzzing targets of this folder. Everything here is safe to call from any thread.
#ifndef FRAMORA_UPDATE_MINISIGN_H_
#define FRAMORA_UPDATE_MINISIGN_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace framora::update::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class Algorithm {
  kLegacy,     // "Ed": the signature covers the file's bytes.
  kPrehashed,  // "ED": the signature covers the BLAKE2b-512 hash of the file.
};

struct Signature {
  Algorithm algorithm = Algorithm::kPrehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // The text after "trusted comment: ".
  std::array<std::uint8_t, 64> global_signature{};
};

// Reads the text of a public-key file (lines end in "\n" or "\r\n"; the last may lack it).
// Fails on anything but the two lines described above.
Result<PublicKey> parse_public_key(std::string_view file_text);

// Reads the text of a signature file. Fails on anything but the four lines described above.
Result<Signature> parse_signature(std::string_view file_text);

// Standard Base64 with padding, as the update settings and the manifest carry key and
// signature files. White space is not allowed.
Result<std::string> decode_base64(std::string_view text);

// Verifies the signature of `message` and the global signature. Fails, saying why, when the
// key ids differ or either signature does not verify.
Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view message);

// verify() for the contents of the open file `fd`, read once from its start whatever its
// offset (a prehashed signature streams it; a legacy one maps it whole, as minisign does).
// Does not close `fd` or move its offset; the caller goes on using the very file verified.
Result<void> verify_file(const PublicKey& key, const Signature& signature, int fd);

// A key id as minisign prints it: upper-case hex of the id read as a little-endian number,
// without leading zeros ("43174BD1B67C8AF7").
std::string key_id_text(const KeyId& key_id);

}  // namespace framora::update::minisign

#endif  // FRAMORA_UPDATE_MINISIGN_H_
