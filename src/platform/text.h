// Small text helpers shared by every layer.
#ifndef FRAMORA_PLATFORM_TEXT_H_
#define FRAMORA_PLATFORM_TEXT_H_

#include <string>
#include <string_view>

namespace framora::platform {

// `bytes` as valid UTF-8: every invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// `text` without leading and trailing white space (Unicode White_Space in the ASCII and
// Latin-1 ranges plus the common Unicode spaces).
std::string_view trim(std::string_view text);

// The system's message for an errno value, e.g. "No such file or directory".
std::string system_message(int error_number);

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_TEXT_H_
