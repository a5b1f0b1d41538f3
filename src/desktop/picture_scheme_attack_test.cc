// The picture scheme under attack: addresses made to reach outside a run's folders, and a
// folder swapped for a link while a request is being answered.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "desktop/picture_address.h"
#include "desktop/picture_registry.h"
#include "testing/test_support.h"

namespace framora::desktop {
namespace {

namespace fs = std::filesystem;
using Access = PictureFile::Access;

// What encodeURIComponent makes of a path: everything but letters, digits and -_.!~*'().
std::string encode_component(const std::string& text) {
  static const std::string kKept = "-_.!~*'()";
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || kKept.find(static_cast<char>(c)) != std::string::npos) {
      out += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      out += escape;
    }
  }
  return out;
}

const std::string kOrigin = "framora-picture://localhost/";

class PictureSchemeAttackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    fs::create_directories(temp_ / "elsewhere");
    std::ofstream(folder_ / "scene.jpg") << "inside";
    std::ofstream(temp_ / "elsewhere" / "secret.jpg") << "SECRET";
    registry_.allow_folder(folder_);
  }

  // The bytes the scheme would serve for `address`, or its refusal. WebKit hands the scheme
  // the address's path part, without the query or the fragment.
  std::pair<Access, std::string> serve(const std::string& address) const {
    if (!address.starts_with(kOrigin)) return {Access::kForbidden, ""};
    std::string address_path = address.substr(kOrigin.size() - 1);
    address_path = address_path.substr(0, address_path.find_first_of("?#"));
    const auto path = picture_path_of(address_path);
    if (!path) return {Access::kForbidden, ""};
    PictureFile file = registry_.open(*path);
    std::string bytes;
    if (file.fd) {
      char buffer[64];
      for (ssize_t n; (n = ::read(file.fd.get(), buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    }
    return {file.status, bytes};
  }

  framora::testing::TempDir temp_;
  const fs::path folder_ = temp_ / "out" / "clip";
  PictureRegistry registry_;
};

TEST_F(PictureSchemeAttackTest, AddressesServeOnlyTheRunsPictures) {
  const std::string scene = (folder_ / "scene.jpg").string();
  const std::string up = (folder_ / ".." / ".." / "elsewhere" / "secret.jpg").string();
  const struct {
    const char* name;
    std::string address;
    Access expected;
  } cases[] = {
      {"the picture", kOrigin + encode_component(scene), Access::kOk},
      {"with the page's reload query", kOrigin + encode_component(scene) + "?t=1718000000000",
       Access::kOk},
      {"with a fragment", kOrigin + encode_component(scene) + "#top", Access::kOk},
      {"lower-case escapes", kOrigin + "%2f" + encode_component(scene).substr(3), Access::kOk},
      {"\"..\" encoded", kOrigin + encode_component(up), Access::kForbidden},
      {"\"..\" as %2e%2e",
       kOrigin + encode_component(folder_.string()) + "%2F%2e%2e%2F%2e%2e%2Felsewhere%2Fsecret.jpg",
       Access::kForbidden},
      {"\"..\" with bare slashes", kOrigin + "%2F" + up.substr(1), Access::kForbidden},
      // Decoded once, "%252e%252e" is a folder called "%2e%2e": not there, and not "..".
      {"\"..\" encoded twice",
       kOrigin + encode_component(folder_.string()) +
           "%2F%252e%252e%2F%252e%252e%2Felsewhere%2Fsecret.jpg",
       Access::kNotFound},
      {"a NUL escape", kOrigin + encode_component(scene) + "%00.jpg", Access::kForbidden},
      {"a NUL byte", kOrigin + encode_component(scene) + std::string(1, '\0') + ".jpg",
       Access::kForbidden},
      {"a broken escape", kOrigin + encode_component(scene) + "%zz", Access::kForbidden},
      {"a cut escape", kOrigin + encode_component(scene) + "%2", Access::kForbidden},
      {"a relative path", kOrigin + "scene.jpg", Access::kForbidden},
      {"an absolute path elsewhere", kOrigin + encode_component("/etc/passwd"), Access::kForbidden},
  };
  for (const auto& c : cases) {
    const auto [access, bytes] = serve(c.address);
    EXPECT_EQ(access, c.expected) << c.name << ": " << c.address;
    EXPECT_EQ(bytes, c.expected == Access::kOk ? "inside" : "") << c.name;
  }
}

TEST_F(PictureSchemeAttackTest, AFolderSwappedForALinkAfterTheCheckServesNothing) {
  // "sub" is a folder of the run one moment and a link out of it the next: renameat2 swaps
  // the two names in one step, over and over, while the page asks for sub/a.jpg.
  fs::create_directories(folder_ / "sub");
  std::ofstream(folder_ / "sub" / "a.jpg") << "inside";
  std::ofstream(temp_ / "elsewhere" / "a.jpg") << "SECRET";
  fs::create_directory_symlink(temp_ / "elsewhere", folder_ / "link");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      ::renameat2(AT_FDCWD, (folder_ / "sub").c_str(), AT_FDCWD, (folder_ / "link").c_str(),
                  RENAME_EXCHANGE);
    }
  });
  const std::string address = kOrigin + encode_component((folder_ / "sub" / "a.jpg").string());
  int served = 0;
  int leaked = 0;
  for (int i = 0; i < 20000; ++i) {
    const auto [access, bytes] = serve(address);
    if (access == Access::kOk) ++served;
    if (bytes == "SECRET") ++leaked;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(leaked, 0) << "of " << served << " served";
  EXPECT_GT(served, 0);  // The folder's own picture still comes through between swaps.
}

}  // namespace
}  // namespace framora::desktop
