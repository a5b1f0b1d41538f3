/*
 * Turns a picture-scheme address back into a file path. It checks the scheme and host, cuts off
 * any query or fragment, and decodes the rest once. The result must be an absolute path with no
 * NUL.
 */
#include "desktop/picture_address.h"

#include <string>

#include "desktop/page_script.h"

namespace framora::desktop {

namespace {

// The value of one hexadecimal digit, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::filesystem::path> picture_path_of(std::string_view address) {
  const std::string origin = std::string(kPictureScheme) + "://localhost/";
  if (!address.starts_with(origin)) return std::nullopt;
  std::string_view encoded = address.substr(origin.size());
  // Cutting before decoding keeps an encoded "%3F" or "%23" as part of the file name.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));

  std::string path;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '%') {
      // In "a%4", i is 1 and 1 + 2 reaches the size of 3, so the missing second digit fails.
      if (i + 2 >= encoded.size()) return std::nullopt;
      const int high = hex_value(encoded[i + 1]);
      const int low = hex_value(encoded[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    path += c;
  }
  // pictureUrl() encodes the slashes too, so "/home/a.png" arrives as "%2Fhome%2Fa.png" and
  // decodes back to a path starting with '/'.
  if (!path.starts_with('/')) return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace framora::desktop
