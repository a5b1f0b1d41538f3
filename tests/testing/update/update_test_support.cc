#include "testing/update/update_test_support.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include "platform/paths.h"
#include "testing/test_support.h"

namespace framora::update::testing {
namespace {

namespace fs = std::filesystem;

// A tool missing from PATH still gets a /usr/bin path, so its absence surfaces as a failure to
// start that path.
fs::path tool(const std::string& name) {
  const auto found = platform::find_in_path(name);
  return found ? *found : fs::path("/usr/bin") / name;
}

// Runs a tool and fails the test when it does not succeed.
void run_tool(const std::string& name, const std::vector<std::string>& args) {
  auto result = platform::run_and_collect(tool(name), args);
  // The first check catches a tool that cannot start, the second one that ran but did not succeed,
  // reported with its standard error.
  ASSERT_TRUE(result.ok()) << name << ": " << result.error();
  ASSERT_TRUE(result->status.succeeded()) << name << ": " << result->std_err;
}

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  // Truncates any earlier contents; binary mode writes the text byte for byte.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

HttpsServer::HttpsServer(const fs::path& work_dir) {
  root_ = work_dir / "www";
  fs::create_directories(root_);
  ca_file_ = work_dir / "server-cert.pem";
  const fs::path key = work_dir / "server-key.pem";
  // The certificate must exist before the server starts, since the server is given its paths; the
  // subjectAltName IP matches the host url() uses, so a client trusting ca_file() accepts it.
  run_tool("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", key.string(), "-out", ca_file_.string(), "-days", "2",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  auto child = platform::PipedChild::start(
      tool("python3"),
      {FRAMORA_UPDATE_TEST_SERVER, root_.string(), ca_file_.string(), key.string()});
  if (!child.ok()) {
    ADD_FAILURE() << "cannot start the test server: " << child.error();
    return;
  }
  child_.emplace(std::move(child).value());
  // The server says "port N\n" once it listens.
  std::string line;
  char c = 0;
  while (child_->read(&c, 1) == 1 && c != '\n') line += c;
  if (!line.starts_with("port ")) {
    ADD_FAILURE() << "the test server did not start: \"" << line << '"';
    return;
  }
  port_ = std::stoi(line.substr(5));
}

std::string HttpsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HttpsServer::put(std::string_view path, std::string_view text) const {
  // relative_path drops the leading "/": joining an absolute path would replace root_, so
  // "/a/b.json" lands in root_/a/b.json.
  write_text(root_ / fs::path(path).relative_path(), text);
}

std::string SigningKey::setting() const {
  return base64(framora::testing::read_file(public_key_file));
}

SigningKey make_signing_key(const fs::path& dir, const std::string& name) {
  SigningKey key{dir / (name + ".pub"), dir / (name + ".key")};
  // -W makes the key passwordless so no prompt blocks the run; -f overwrites a key pair of the
  // same name.
  run_tool("minisign", {"-G", "-W", "-f", "-p", key.public_key_file.string(), "-s",
                        key.secret_key_file.string()});
  return key;
}

std::string sign(const SigningKey& key, const fs::path& file, SignatureKind kind,
                 const std::string& trusted_comment) {
  // The signature is written beside the file, as FILE.minisig.
  const fs::path signature = file.string() + ".minisig";
  std::vector<std::string> args = {
      "-S", "-s", key.secret_key_file.string(), "-m", file.string(), "-x", signature.string()};
  if (kind == SignatureKind::kLegacy) args.push_back("-l");
  // Without a comment minisign writes its own trusted comment.
  if (!trusted_comment.empty()) args.insert(args.end(), {"-t", trusted_comment});
  run_tool("minisign", args);
  return framora::testing::read_file(signature);
}

std::string base64(std::string_view bytes) {
  // The encoded length counts a terminating zero: 3 bytes give 4 characters plus 1, cut back to 4
  // below.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // The terminating zero.
  return text;
}

void write_archive(const fs::path& path, const std::vector<ArchiveEntry>& entries) {
  std::unique_ptr<archive, decltype(&archive_write_free)> out(archive_write_new(),
                                                              archive_write_free);
  archive_write_set_format_pax_restricted(out.get());
  archive_write_add_filter_xz(out.get());
  ASSERT_EQ(archive_write_open_filename(out.get(), path.c_str()), ARCHIVE_OK);
  for (const ArchiveEntry& item : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.name.c_str());
    archive_entry_set_perm(entry.get(), static_cast<mode_t>(item.mode));
    switch (item.type) {
      case ArchiveEntry::Type::kFile:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // The size goes in the header, and the data written after it must match it exactly.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
        break;
      case ArchiveEntry::Type::kDirectory:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case ArchiveEntry::Type::kSymlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), item.data.c_str());
        break;
      // A hard link is a regular entry naming its target; with no size set, no data follows it.
      case ArchiveEntry::Type::kHardlink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), item.data.c_str());
        break;
      case ArchiveEntry::Type::kFifo:
        archive_entry_set_filetype(entry.get(), AE_IFIFO);
        break;
    }
    ASSERT_EQ(archive_write_header(out.get(), entry.get()), ARCHIVE_OK) << item.name;
    // Only files carry data; an empty file has its header alone.
    if (item.type == ArchiveEntry::Type::kFile && !item.data.empty()) {
      ASSERT_EQ(archive_write_data(out.get(), item.data.data(), item.data.size()),
                static_cast<la_ssize_t>(item.data.size()));
    }
  }
  ASSERT_EQ(archive_write_close(out.get()), ARCHIVE_OK);
}

std::vector<ArchiveEntry> program_entries(const std::string& version) {
  using Type = ArchiveEntry::Type;
  // Every file carries the version, so trees of two versions differ in every file.
  const std::string script = "#!/bin/sh\necho framora " + version + "\n";
  return {
      {Type::kDirectory, "./", "", 0755},
      {Type::kDirectory, "./bin/", "", 0755},
      {Type::kFile, "./bin/framora", script, 0755},
      {Type::kFile, "./bin/framora-cli", script, 0755},
      {Type::kDirectory, "./lib/", "", 0755},
      {Type::kFile, "./lib/libhelper.so.1.0", "library " + version, 0644},
      {Type::kSymlink, "./lib/libhelper.so.1", "libhelper.so.1.0", 0777},
      {Type::kFile, "./share/framora/bin/models/model.param", "model " + version, 0644},
  };
}

fs::path make_installation(const fs::path& root, const std::string& version) {
  const fs::path folder = root / "versions" / version;
  for (const ArchiveEntry& entry : program_entries(version)) {
    // Normalising drops the leading "./": "./bin/framora" becomes folder/bin/framora.
    const fs::path path = folder / fs::path(entry.name).lexically_normal();
    switch (entry.type) {
      case ArchiveEntry::Type::kDirectory:
        fs::create_directories(path);
        break;
      case ArchiveEntry::Type::kFile:
        write_text(path, entry.data);
        // Only files get their mode; hard links and FIFOs are not made here.
        fs::permissions(path, static_cast<fs::perms>(entry.mode));
        break;
      case ArchiveEntry::Type::kSymlink:
        fs::create_symlink(entry.data, path);
        break;
      default:
        break;
    }
  }
  // A relative link, "versions/VERSION", made once the program folder is complete.
  fs::create_directory_symlink(fs::path("versions") / version, root / "current");
  return folder;
}

// O_CLOEXEC keeps the descriptor out of children the test starts; a failure leaves fd_ negative
// and marks the test failed without stopping it.
OpenPackage::OpenPackage(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  EXPECT_GE(fd_, 0) << "cannot open " << path;
}

OpenPackage::~OpenPackage() {
  if (fd_ >= 0) ::close(fd_);
}

std::string run_program(const fs::path& program) {
  auto result = platform::run_and_collect(program, {});
  // Failing to start and a failed exit both give "", the same as a program that prints nothing.
  if (!result.ok() || !result->status.succeeded()) return "";
  return result->std_out;
}

std::vector<std::string> tree_of(const fs::path& folder) {
  std::vector<std::string> tree;
  std::error_code error;
  // The error_code overloads make a missing folder an empty list instead of an exception; listing
  // stops at the first error.
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().lexically_relative(folder).string();
    // Links are checked first, since is_regular_file follows them: a link shows as
    // "lib/libhelper.so.1 -> libhelper.so.1.0", a file as "bin/framora: " plus its contents, a
    // folder as "bin/".
    if (it->is_symlink()) {
      tree.push_back(name + " -> " + fs::read_symlink(it->path()).string());
    } else if (it->is_regular_file()) {
      tree.push_back(name + ": " + framora::testing::read_file(it->path()));
    } else {
      tree.push_back(name + "/");
    }
  }
  // Sorted, so the directory order of the file system does not matter.
  std::sort(tree.begin(), tree.end());
  return tree;
}

}  // namespace framora::update::testing
