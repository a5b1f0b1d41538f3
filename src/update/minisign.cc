/*
 * Reads minisign public-key and signature files and checks a message or an open file against them
 * with libsodium's Ed25519 and BLAKE2b. Both parsers split the text with lines_of and check the
 * line count and comment prefixes. They decode each Base64 line with decode_exact to a fixed byte
 * length before copy_bytes fills the fixed-size arrays, so those copies never run past the decoded
 * bytes. verify and verify_file share one order: start libsodium, compare key ids, check the file
 * signature over the data or its hash, and last check the global signature through verify_global.
 */
#include "update/minisign.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

namespace framora::update::minisign {
namespace {

// Both prefixes are matched with starts_with; the trusted one includes its space, 17 characters in
// all, which parse_signature strips from the comment's text.
constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// The two algorithm bytes lead every decoded key and signature line, so the key id starts at
// offset 2 and the key or signature at offset 10.
constexpr std::size_t kAlgorithmBytes = 2;

// The lines of a key or signature file, each without its "\n" or "\r\n". Trailing empty
// lines are dropped, so a file may or may not end in a line break.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // Only trailing empty lines are dropped; an empty line in the middle is kept and so changes the
  // line count the parsers check, e.g. a, CR, LF, LF, b, LF gives the lines "a", "" and "b".
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only one carriage return is removed, the one right before the line break.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Without this break, npos + 1 wraps to 0, remove_prefix removes nothing and the loop never
    // ends.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Decodes a Base64 line that must hold exactly `size` bytes.
Result<std::string> decode_exact(std::string_view line, std::size_t size, std::string_view what) {
  // Length is checked after decoding, so valid Base64 of the wrong size fails with its own
  // message.
  Result<std::string> bytes = decode_base64(line);
  if (!bytes) return fail(std::string(what) + " is not Base64");
  if (bytes->size() != size) return fail(std::string(what) + " has the wrong length");
  return bytes;
}

template <std::size_t N>
void copy_bytes(std::string_view from, std::array<std::uint8_t, N>& to) {
  // Requires `from` to hold at least N bytes; every caller passes a slice of a line whose length
  // decode_exact has checked.
  for (std::size_t i = 0; i < N; ++i) to[i] = static_cast<std::uint8_t>(from[i]);
}

bool sodium_ready() {
  // Safe to call from several threads and more than once.
  return ::sodium_init() >= 0;
}

// libsodium returns 0 only when the 64-byte signature matches the message under the 32-byte key;
// any other value counts as a mismatch.
bool signature_holds(const std::array<std::uint8_t, 64>& signature, const void* message,
                     std::size_t size, const PublicKey& key) {
  return ::crypto_sign_verify_detached(signature.data(), static_cast<const unsigned char*>(message),
                                       size, key.key.data()) == 0;
}

// The global signature covers the file signature followed by the trusted comment.
Result<void> verify_global(const PublicKey& key, const Signature& signature) {
  // Example: the 64 signature bytes followed by a 13-character comment give a 77-byte message for
  // the global signature.
  std::string signed_text(signature.signature.begin(), signature.signature.end());
  signed_text += signature.trusted_comment;
  if (!signature_holds(signature.global_signature, signed_text.data(), signed_text.size(), key)) {
    return fail("the signature's trusted comment does not verify");
  }
  return {};
}

Result<void> check_key_id(const PublicKey& key, const Signature& signature) {
  // Compared before any signature check, so a package signed by another key gets a message naming
  // both ids rather than a generic mismatch.
  if (key.key_id != signature.key_id) {
    return fail("the package was signed with another key (key id " + key_id_text(signature.key_id) +
                ", expected " + key_id_text(key.key_id) + ")");
  }
  return {};
}

Result<void> content_mismatch() {
  return fail("the package's signature does not match its contents");
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  // Sized for the largest possible output: a 100-character signature line gets 100 / 4 * 3 + 3 =
  // 78 bytes for its 74 decoded bytes, and resize then trims to the real size.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t size = 0;
  const char* end = nullptr;
  // With no ignore set, decoding stops at white space or any stray character, and requiring `end`
  // to reach the last character turns such an early stop into a failure.
  if (::sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &size, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("not Base64 text");
  }
  bytes.resize(size);
  return bytes;
}

Result<PublicKey> parse_public_key(std::string_view file_text) {
  const std::vector<std::string_view> lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return fail("a minisign public key is an untrusted comment and one key line");
  }
  // 2 + 8 + 32 = 42 bytes, which Base64 writes as exactly 56 characters.
  Result<std::string> bytes = decode_exact(lines[1], kAlgorithmBytes + 8 + 32, "the key line");
  if (!bytes) return fail(bytes.error());
  const std::string_view raw = *bytes;
  // Keys accept only the "Ed" marker; a key line starting with "ED" is refused.
  if (raw.substr(0, kAlgorithmBytes) != "Ed") return fail("the key is not an Ed25519 key");
  PublicKey key;
  copy_bytes(raw.substr(kAlgorithmBytes, 8), key.key_id);
  copy_bytes(raw.substr(kAlgorithmBytes + 8), key.key);
  return key;
}

Result<Signature> parse_signature(std::string_view file_text) {
  const std::vector<std::string_view> lines = lines_of(file_text);
  // The global line has no prefix to check since it is Base64 alone; its content is checked by
  // decoding below.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return fail(
        "a minisign signature is an untrusted comment, a signature, a trusted comment "
        "and a global signature");
  }
  // 2 + 8 + 64 = 74 bytes, or 100 Base64 characters; the global line is 64 bytes, or 88
  // characters.
  Result<std::string> bytes =
      decode_exact(lines[1], kAlgorithmBytes + 8 + 64, "the signature line");
  if (!bytes) return fail(bytes.error());
  Result<std::string> global = decode_exact(lines[3], 64, "the global signature line");
  if (!global) return fail(global.error());

  const std::string_view raw = *bytes;
  Signature signature;
  const std::string_view algorithm = raw.substr(0, kAlgorithmBytes);
  // Comparison is case-sensitive, and any other marker fails before a field of the signature is
  // used.
  if (algorithm == "ED") {
    signature.algorithm = Algorithm::kPrehashed;
  } else if (algorithm == "Ed") {
    signature.algorithm = Algorithm::kLegacy;
  } else {
    return fail("the signature's algorithm is neither Ed nor ED");
  }
  copy_bytes(raw.substr(kAlgorithmBytes, 8), signature.key_id);
  copy_bytes(raw.substr(kAlgorithmBytes + 8), signature.signature);
  // Everything after the prefix is kept as it stands, trailing spaces included, since
  // verify_global checks these exact bytes.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_bytes(std::string_view(*global), signature.global_signature);
  return signature;
}

Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view message) {
  // Runs before every check because hashing and signature checks need an initialised library;
  // sodium_init may be called again.
  if (!sodium_ready()) return fail("libsodium cannot start");
  if (auto same_key = check_key_id(key, signature); !same_key) return same_key;
  if (signature.algorithm == Algorithm::kPrehashed) {
    // The unkeyed 64-byte BLAKE2b digest of the whole message is what a prehashed signature
    // covers.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    ::crypto_generichash(hash.data(), hash.size(),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         nullptr, 0);
    if (!signature_holds(signature.signature, hash.data(), hash.size(), key)) {
      return content_mismatch();
    }
  } else if (!signature_holds(signature.signature, message.data(), message.size(), key)) {
    return content_mismatch();
  }
  // Checked only after the file signature holds, so a changed trusted comment on an intact file
  // reports its own message.
  return verify_global(key, signature);
}

Result<void> verify_file(const PublicKey& key, const Signature& signature, int fd) {
  if (!sodium_ready()) return fail("libsodium cannot start");
  if (auto same_key = check_key_id(key, signature); !same_key) return same_key;

  if (signature.algorithm == Algorithm::kPrehashed) {
    static_assert(crypto_generichash_BYTES_MAX == 64, "minisign hashes with BLAKE2b-512");
    crypto_generichash_state state;
    ::crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // Hashing 64 KiB chunks read with pread at an explicit offset leaves the descriptor's own
    // offset where the caller put it and never holds a large file in memory.
    std::vector<unsigned char> buffer(1 << 16);
    for (off_t offset = 0;;) {
      const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
      // An interrupted read is retried at the same offset; any other error ends the check.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return fail("cannot read the package: " + platform::system_message(errno));
      // A zero-byte read marks the end, so an empty file hashes as the empty message.
      if (got == 0) break;
      ::crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(got));
      offset += got;
    }
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    ::crypto_generichash_final(&state, hash.data(), hash.size());
    if (!signature_holds(signature.signature, hash.data(), hash.size(), key)) {
      return content_mismatch();
    }
    return verify_global(key, signature);
  }

  // The legacy algorithm signs the whole file, so it is mapped whole.
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return fail("cannot read the package: " + platform::system_message(errno));
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  // mmap refuses a zero length, so an empty file is checked as the empty message through verify.
  if (size == 0) return verify(key, signature, std::string_view());
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) {
    return fail("cannot read the package: " + platform::system_message(errno));
  }
  // The mapping is released before the result is used, whichever way the check went.
  const bool holds = signature_holds(signature.signature, mapped, size, key);
  ::munmap(mapped, size);
  if (!holds) return content_mismatch();
  return verify_global(key, signature);
}

std::string key_id_text(const KeyId& key_id) {
  // minisign prints the id as a little-endian 64-bit number in hex, without leading zeros.
  std::uint64_t number = 0;
  // Bytes are taken last to first, so the first byte ends in the lowest eight bits: {01, 0, 0, 0,
  // 0, 0, 0, 0A} gives 0x0A00000000000001.
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) number = (number << 8) | *it;
  // At most sixteen hex digits for 64 bits, plus the terminating NUL.
  char text[17];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(number));
  return text;
}

}  // namespace framora::update::minisign
