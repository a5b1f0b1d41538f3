// The addresses of the picture scheme, as the page's pictureUrl() makes them:
//
//   framora-picture://localhost/<the file's absolute path, percent-encoded>[?query][#fragment]
//
// The page adds a query ("?t=<time>") to show a picture again after it changed; the query and
// a fragment name nothing and are ignored. Whether the file may be shown is the picture
// registry's question, not this one's.
#ifndef FRAMORA_DESKTOP_PICTURE_ADDRESS_H_
#define FRAMORA_DESKTOP_PICTURE_ADDRESS_H_

#include <filesystem>
#include <optional>
#include <string_view>

namespace framora::desktop {

// The file an address names, or nothing when it is not such an address: another scheme or
// host, a malformed escape, a NUL byte (raw or "%00"), or a path that is not absolute. The
// path is decoded exactly once, so "%252e%252e" names a file called "%2e%2e", never "..".
// Pure; callable from any thread.
std::optional<std::filesystem::path> picture_path_of(std::string_view address);

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_PICTURE_ADDRESS_H_
