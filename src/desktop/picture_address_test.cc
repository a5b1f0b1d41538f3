#include "desktop/picture_address.h"

#include <optional>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

namespace framora::desktop {
namespace {

using namespace std::string_literals;

// What GLib made of the same path part, which is what the scheme served before.
std::optional<std::string> glib_decoding(std::string_view address_path) {
  if (!address_path.starts_with('/')) return std::nullopt;
  gchar* decoded = g_uri_unescape_segment(address_path.data() + 1,
                                          address_path.data() + address_path.size(), "");
  if (decoded == nullptr) return std::nullopt;
  std::string path = decoded;
  g_free(decoded);
  return path;
}

TEST(PictureAddressTest, DecodesThePathPartAsGlibDid) {
  struct Case {
    std::string address_path;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"/%2Fvideos%2Fa%20b.jpg", "/videos/a b.jpg"},
      {"//videos/a.jpg", "/videos/a.jpg"},
      {"/%2fvideos%2F%E5%9C%BA%E6%99%AF.png", "/videos/\xE5\x9C\xBA\xE6\x99\xAF.png"},
      {"/%2Fv%2F%252e%252e%2Fa.jpg", "/v/%2e%2e/a.jpg"},  // Decoded once only.
      {"/%2Fv%2F%2e%2e%2Fa.jpg", "/v/../a.jpg"},          // The registry resolves "..".
      {"/", ""},
      {"", std::nullopt},
      {"%2Fv.jpg", std::nullopt},          // No leading "/".
      {"/%2Fv.jpg%00.txt", std::nullopt},  // An encoded NUL.
      {"/%2Fv.jpg\0.txt"s, std::nullopt},  // A raw one.
      {"/%2Fv%zz.jpg", std::nullopt},      // Not hex.
      {"/%2Fv.jpg%2", std::nullopt},       // Cut short.
      {"/%2Fv.jpg%", std::nullopt},
      {"/%2Fa+b.jpg", "/a+b.jpg"},  // "+" is no space in a path.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address_path);
    EXPECT_EQ(picture_path_of(c.address_path), c.path);
    EXPECT_EQ(glib_decoding(c.address_path), c.path);
  }
}

}  // namespace
}  // namespace framora::desktop
