// Small text helpers shared by every layer.
#ifndef FRAMORA_PLATFORM_TEXT_H_
#define FRAMORA_PLATFORM_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace framora::platform {

// One character decoded from the start of UTF-8 text.
struct CodePoint {
  char32_t value = 0;      // U+FFFD for an invalid sequence.
  std::size_t length = 0;  // Bytes taken: the whole sequence, or 1 for an invalid byte.
  bool valid = false;      // Whether the bytes were a valid UTF-8 sequence.
};

// Decodes the character at the start of `text` (no overlong forms, no surrogates, nothing
// above U+10FFFF). REQUIRES: `text` is not empty.
CodePoint next_code_point(std::string_view text);

// `bytes` as valid UTF-8: every invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// `text` without leading and trailing white space (Unicode White_Space in the ASCII and
// Latin-1 ranges plus the common Unicode spaces).
std::string_view trim(std::string_view text);

// `text` with the ASCII letters A to Z made lower case; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// UTF-16 text (Windows' file names and command lines) as UTF-8; an unpaired surrogate
// becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// UTF-8 text as UTF-16; every invalid sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// The system's message for an errno value, e.g. "No such file or directory".
std::string system_message(int error_number);

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_TEXT_H_
