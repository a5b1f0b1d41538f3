#include "desktop/picture_address.h"

namespace framora::desktop {
namespace {

// The value of one hex digit, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> picture_path_of(std::string_view address_path) {
  if (!address_path.starts_with('/')) return std::nullopt;
  const std::string_view encoded = address_path.substr(1);
  std::string path;
  path.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '%') {
      if (encoded.size() - i < 3) return std::nullopt;
      const int high = hex_value(encoded[i + 1]);
      const int low = hex_value(encoded[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // An encoded NUL would cut the path short where the system reads it; a raw one cannot
    // come from an address, and is refused the same way.
    if (c == '\0') return std::nullopt;
    path += c;
  }
  return path;
}

}  // namespace framora::desktop
