/*
 * Tests the minisign reader and verifier against key and signature files made by the test
 * support's signing helpers. The fixture creates one signing key in a temporary folder, writes a
 * small package file and parses the public key. verify_text parses a signature text and checks the
 * package through an open descriptor, as the updater does. Damaged signatures are built by editing
 * single lines, split with lines and rejoined with joined, and each must fail with a message
 * naming its cause.
 */
#include "update/minisign.h"

#include <fstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/test_support.h"
#include "testing/update/update_test_support.h"

namespace framora::update::minisign {
namespace {

namespace fs = std::filesystem;
using framora::testing::read_file;
using framora::testing::TempDir;
using update::testing::make_signing_key;
using update::testing::sign;
using update::testing::SignatureKind;

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The lines of a text, to change one of them.
std::vector<std::string> lines(const std::string& text) {
  // Splits on LF only and keeps any CR; a text ending in a break gives no empty last element, so
  // "a", LF, "b", LF gives two lines.
  std::vector<std::string> result;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    result.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return result;
}

// verify_file() over `path`, opened for reading as the updater holds its download.
Result<void> verify_path(const PublicKey& key, const Signature& signature, const fs::path& path) {
  // The descriptor is closed here because verify_file leaves it open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open " + path.string());
  Result<void> verified = verify_file(key, signature, fd);
  ::close(fd);
  return verified;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  // Every line, the last too, gets an LF, so a joined text always ends in a break.
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class MinisignTest : public ::testing::Test {
 protected:
  // A failed parse is reported with EXPECT, since a constructor cannot use ASSERT's early return;
  // public_key_ then keeps its default value and later checks fail.
  MinisignTest() : key_(make_signing_key(dir_.path(), "key")) {
    write(file_, "the package's bytes\n");
    auto parsed = parse_public_key(read_file(key_.public_key_file));
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    if (parsed) public_key_ = *parsed;
  }

  Result<void> verify_text(const std::string& signature_text) {
    auto signature = parse_signature(signature_text);
    if (!signature) return fail("unreadable: " + signature.error());
    return verify_path(public_key_, *signature, file_);
  }

  TempDir dir_;
  fs::path file_ = dir_ / "package.tar.xz";
  update::testing::SigningKey key_;
  PublicKey public_key_;
};

TEST_F(MinisignTest, VerifiesBothAlgorithms) {
  // Each kind is checked through a descriptor and as an in-memory message, so verify_file and
  // verify must agree.
  for (const auto kind : {SignatureKind::kPrehashed, SignatureKind::kLegacy}) {
    const std::string text = sign(key_, file_, kind, "framora 1.1.0");
    auto signature = parse_signature(text);
    ASSERT_TRUE(signature.ok()) << signature.error();
    EXPECT_EQ(signature->algorithm,
              kind == SignatureKind::kLegacy ? Algorithm::kLegacy : Algorithm::kPrehashed);
    EXPECT_EQ(signature->trusted_comment, "framora 1.1.0");
    EXPECT_TRUE(verify_path(public_key_, *signature, file_).ok());
    EXPECT_TRUE(verify(public_key_, *signature, read_file(file_)).ok());
  }
}

TEST_F(MinisignTest, RefusesWhatDoesNotVerify) {
  // A second key in the same folder, under another name, gives signatures that must not pass for
  // the first.
  const auto other = make_signing_key(dir_.path(), "other");
  for (const auto kind : {SignatureKind::kPrehashed, SignatureKind::kLegacy}) {
    const std::string good = sign(key_, file_, kind);
    const std::string by_other_key = sign(other, file_, kind);
    std::vector<std::string> changed_comment = lines(good);
    // Index 2 is the trusted comment; changing it leaves the file signature valid, so only the
    // global check can fail.
    changed_comment[2] += " (changed)";
    // The other key's signature under this key's id: only the signature itself can tell.
    std::vector<std::string> forged_id = lines(by_other_key);
    {
      // Decoded bytes 2 to 9 are the key id after the two algorithm bytes; copying ours over
      // theirs makes check_key_id pass, so only the signature itself can refuse it.
      auto ours = *decode_base64(lines(good)[1]);
      auto theirs = *decode_base64(forged_id[1]);
      theirs.replace(2, 8, ours.substr(2, 8));
      forged_id[1] = update::testing::base64(theirs);
    }
    std::vector<std::string> swapped_global = lines(good);
    // Index 3 is the global signature; the other key's one cannot verify under this key over this
    // file signature and comment.
    swapped_global[3] = lines(by_other_key)[3];

    const struct {
      const char* name;
      std::string signature;
      const char* error;
    } rows[] = {
        {"another key", by_other_key, "signed with another key"},
        {"changed trusted comment", joined(changed_comment), "trusted comment does not verify"},
        {"another key under this key's id", joined(forged_id), "does not match its contents"},
        {"global signature of another", joined(swapped_global), "trusted comment does not verify"},
    };
    for (const auto& row : rows) {
      const Result<void> result = verify_text(row.signature);
      ASSERT_FALSE(result.ok()) << row.name;
      // Messages are matched by substring so each row shows which check refused it.
      EXPECT_NE(result.error().find(row.error), std::string::npos)
          << row.name << ": " << result.error();
    }
    // The file itself changed after signing.
    write(file_, "the package's bytes, changed\n");
    const Result<void> tampered = verify_text(good);
    ASSERT_FALSE(tampered.ok());
    EXPECT_NE(tampered.error().find("does not match its contents"), std::string::npos);
    write(file_, "the package's bytes\n");
  }
}

TEST_F(MinisignTest, KeyIdReadsAsMinisignPrintsIt) {
  // The public-key file's comment ends with the key id.
  const std::string comment = lines(read_file(key_.public_key_file))[0];
  // The id is the last space-separated word of the key file's comment line, so this checks byte
  // order and letter case of key_id_text.
  EXPECT_EQ(comment.substr(comment.rfind(' ') + 1), key_id_text(public_key_.key_id));
  // First byte 0x01 and last 0x0A read little-endian as 0x0A00000000000001; the leading zero digit
  // is dropped, leaving 15 characters.
  EXPECT_EQ(key_id_text({0x01, 0, 0, 0, 0, 0, 0, 0x0a}), "A00000000000001");
}

TEST_F(MinisignTest, ReadsLineEndingsAndAFinalLineWithoutBreak) {
  const std::vector<std::string> key_lines = lines(read_file(key_.public_key_file));
  // A CRLF file and one whose last line lacks a break must both parse, since lines_of strips one
  // CR and drops trailing empty lines.
  EXPECT_TRUE(parse_public_key(key_lines[0] + "\r\n" + key_lines[1] + "\r\n").ok());
  EXPECT_TRUE(parse_public_key(key_lines[0] + "\n" + key_lines[1]).ok());
  const std::vector<std::string> signature = lines(sign(key_, file_, SignatureKind::kPrehashed));
  std::string crlf;
  // Verifying a CRLF signature also shows that the CR is gone before the trusted comment enters
  // the global signature's message.
  for (const std::string& line : signature) crlf += line + "\r\n";
  EXPECT_TRUE(verify_text(crlf).ok());
}

TEST_F(MinisignTest, RefusesMalformedFiles) {
  const std::vector<std::string> key = lines(read_file(key_.public_key_file));
  const std::vector<std::string> sig = lines(sign(key_, file_, SignatureKind::kPrehashed));
  // The key line with the algorithm of a signature ("ED") instead of "Ed".
  std::string prehashed_key = *decode_base64(key[1]);
  // The second decoded byte is the lower-case letter of "Ed"; making it 'D' gives the prehashed
  // marker, which parse_public_key refuses.
  prehashed_key[1] = 'D';
  std::string unknown_algorithm = *decode_base64(sig[1]);
  // 'X' gives a marker of neither form, refused even though the line length is right.
  unknown_algorithm[1] = 'X';

  // An empty text yields no lines at all; the too-long case adds four characters, three decoded
  // bytes, to the 42 a key needs.
  const std::string bad_keys[] = {
      "",
      key[1] + "\n",                                  // No comment line.
      key[0] + "\n",                                  // No key line.
      key[0] + "\n" + key[1] + "\n" + key[1] + "\n",  // A line too many.
      "comment: x\n" + key[1] + "\n",                 // Not an untrusted comment.
      key[0] + "\n" + key[1].substr(0, 40) + "\n",    // Too short.
      key[0] + "\n" + key[1] + "AAAA\n",              // Too long.
      key[0] + "\n" + key[1].substr(1) + "\n",        // Not Base64.
      key[0] + "\n " + key[1] + "\n",                 // White space in Base64.
      key[0] + "\n" + update::testing::base64(prehashed_key) + "\n",
  };
  for (const std::string& text : bad_keys) EXPECT_FALSE(parse_public_key(text).ok()) << text;

  // In order: empty text, three lines, five lines, no untrusted comment first, a trusted prefix
  // without its space, a wrong third line, the signature and global lines four characters (three
  // bytes) short, and an unknown algorithm.
  const std::string bad_signatures[] = {
      "",
      joined({sig[0], sig[1], sig[2]}),
      joined({sig[0], sig[1], sig[2], sig[3], sig[3]}),
      joined({sig[1], sig[1], sig[2], sig[3]}),
      joined({sig[0], sig[1], "trusted comment:" + sig[2].substr(17), sig[3]}),
      joined({sig[0], sig[1], "untrusted comment: x", sig[3]}),
      joined({sig[0], sig[1].substr(4), sig[2], sig[3]}),
      joined({sig[0], sig[1], sig[2], sig[3].substr(4)}),
      joined({sig[0], update::testing::base64(unknown_algorithm), sig[2], sig[3]}),
  };
  for (const std::string& text : bad_signatures) EXPECT_FALSE(parse_signature(text).ok()) << text;
}

}  // namespace
}  // namespace framora::update::minisign
