// The addresses of the picture scheme: framora-picture://localhost/<path>, where <path> is a
// file's absolute path, percent-encoded (the page's pictureUrl() uses encodeURIComponent).
//
// Text work only, with no GTK or GLib, so that the check from address to file can be tested
// and fuzzed on its own (fuzz/picture_address.cc). Any thread.
#ifndef FRAMORA_DESKTOP_PICTURE_ADDRESS_H_
#define FRAMORA_DESKTOP_PICTURE_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>

namespace framora::desktop {

// The file path named by the path part of a picture address: the text after its leading "/",
// percent-decoded ("/%2Fvideos%2Fa%20b.jpg" gives "/videos/a b.jpg"). Nothing when the part
// does not begin with "/", when a "%" is not followed by two hex digits, or when a byte
// decodes to NUL; these are the rules of GLib's g_uri_unescape_string(), which the scheme
// used before. Whether the file may be shown is PictureRegistry::open()'s question.
std::optional<std::string> picture_path_of(std::string_view address_path);

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_PICTURE_ADDRESS_H_
