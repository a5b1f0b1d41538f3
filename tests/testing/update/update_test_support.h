// What the updater's tests make for themselves: an HTTPS server on 127.0.0.1 with its own
// certificate (openssl, https_server.py), minisign keys and signatures (Debian's minisign),
// package archives (libarchive), and installations in the self-updating layout.
#ifndef FRAMORA_TESTING_UPDATE_UPDATE_TEST_SUPPORT_H_
#define FRAMORA_TESTING_UPDATE_UPDATE_TEST_SUPPORT_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/subprocess.h"

namespace framora::update::testing {

// The test's HTTPS server, serving the files under root() (see https_server.py for the
// paths that stall, close early or answer in chunks). Fails the test when it cannot start;
// stopped when the object goes away.
class HttpsServer {
 public:
  // Makes a key and a certificate for 127.0.0.1 in `work_dir` and starts the server.
  explicit HttpsServer(const std::filesystem::path& work_dir);

  // "https://127.0.0.1:PORT" followed by `path` (which starts with "/").
  std::string url(std::string_view path) const;
  const std::filesystem::path& root() const { return root_; }
  // The certificate to trust (the server's own, self-signed).
  const std::filesystem::path& ca_file() const { return ca_file_; }
  // Writes `text` to the file `path` under root(), making its folders.
  void put(std::string_view path, std::string_view text) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path ca_file_;
  std::optional<platform::PipedChild> child_;
  int port_ = 0;
};

struct SigningKey {
  std::filesystem::path public_key_file;
  std::filesystem::path secret_key_file;
  // The Base64 text of the public-key file: the form of the public-key setting.
  std::string setting() const;
};

// A new passwordless minisign key pair in `dir` (minisign -G -W).
SigningKey make_signing_key(const std::filesystem::path& dir, const std::string& name);

enum class SignatureKind { kPrehashed, kLegacy };

// Signs `file` with minisign (-l for kLegacy) and returns the signature file's text.
std::string sign(const SigningKey& key, const std::filesystem::path& file, SignatureKind kind,
                 const std::string& trusted_comment = "");

// Standard Base64 with padding.
std::string base64(std::string_view bytes);

struct ArchiveEntry {
  enum class Type { kFile, kDirectory, kSymlink, kHardlink, kFifo };
  Type type = Type::kFile;
  std::string name;
  std::string data;  // A file's contents, or a link's target.
  int mode = 0644;
};

// Writes a tar archive compressed with xz holding `entries` in order.
void write_archive(const std::filesystem::path& archive, const std::vector<ArchiveEntry>& entries);

// The entries of a program folder: bin/framora and bin/framora-cli (shell scripts printing
// "framora VERSION"), share/framora/bin/models/model.param, and a relative library link.
std::vector<ArchiveEntry> program_entries(const std::string& version);

// An installation in the self-updating layout under `root`, with `version` current (made
// from program_entries). Returns its program folder, root/versions/VERSION.
std::filesystem::path make_installation(const std::filesystem::path& root,
                                        const std::string& version);

// The file `path` open for reading, as the updater holds a package; closed when the object
// goes away (a temporary lives to the end of the call it is passed to).
class OpenPackage {
 public:
  explicit OpenPackage(const std::filesystem::path& path);
  ~OpenPackage();
  OpenPackage(const OpenPackage&) = delete;
  OpenPackage& operator=(const OpenPackage&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Runs a program without arguments and returns its standard output, or "" when it fails.
std::string run_program(const std::filesystem::path& program);

// Every file and link under `folder`, as relative paths, sorted; with contents for files.
std::vector<std::string> tree_of(const std::filesystem::path& folder);

}  // namespace framora::update::testing

#endif  // FRAMORA_TESTING_UPDATE_UPDATE_TEST_SUPPORT_H_
