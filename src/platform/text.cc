/*
 * Decodes, checks and converts UTF-8 and UTF-16 text, and trims and lowercases strings.
 * next_code_point is the one decoder: the lossy copy, the validity check and the UTF-16 conversion
 * all advance by its length, so each invalid byte is stepped over alone and becomes one U+FFFD.
 */
#include "platform/text.h"

namespace framora::platform {

namespace {

// Length of the valid UTF-8 sequence starting at `s[0]`, or 0 when it is not valid.
std::size_t valid_sequence_length(std::string_view s) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // low and high bound only the first continuation byte; the lead cases below narrow them, and
  // later continuation bytes keep 0x80 to 0xBF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // Lead bytes 0xC0, 0xC1, 0xF5 upward and bare continuation bytes 0x80 to 0xBF fall to the else
  // branch and are rejected.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // No overlong forms.
    if (lead == 0xED) high = 0x9F;  // No surrogates.
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // Nothing above U+10FFFF.
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, so only its lead byte is replaced.
  if (length > s.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

CodePoint next_code_point(std::string_view text) {
  const std::size_t length = valid_sequence_length(text);
  if (length == 0) return CodePoint{U'\uFFFD', 1, false};
  const auto lead = static_cast<unsigned char>(text[0]);
  if (length == 1) return CodePoint{lead, 1, true};
  // The lead byte keeps 7 - length bits; every continuation byte adds six.
  char32_t value = lead & (0x7F >> length);
  // Example: 0xC3 0xA9 keeps 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
  for (std::size_t i = 1; i < length; ++i) {
    value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return CodePoint{value, length, true};
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Valid input copies byte for byte; each invalid byte grows to three.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const CodePoint next = next_code_point(bytes.substr(i));
    if (next.valid) {
      out.append(bytes.substr(i, next.length));
    } else {
      out += kReplacement;
    }
    // An invalid sequence advances one byte, so 0xC3 0x28 yields one replacement and then '('.
    i += next.length;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const CodePoint next = next_code_point(bytes.substr(i));
    if (!next.valid) return false;
    i += next.length;
  }
  return true;
}

namespace {

// Length of a white-space character (ASCII or a common Unicode space) at the start of
// `text`, or 0.
std::size_t space_at_start(std::string_view text) {
  if (text.empty()) return 0;
  const char c = text.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  static constexpr std::string_view kSpaces[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
      "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  // Tested in order by byte prefix; every entry is two or three bytes long.
  for (std::string_view space : kSpaces) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

std::size_t space_at_end(std::string_view text) {
  if (text.empty()) return 0;
  const char c = text.back();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // Looks back two and three bytes, the only entry lengths, and accepts a match only when that
  // entry ends exactly at the text's end.
  for (std::size_t length = 2; length <= 3 && length <= text.size(); ++length) {
    if (space_at_start(text.substr(text.size() - length)) == length) return length;
  }
  return 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
  while (std::size_t n = space_at_start(text)) text.remove_prefix(n);
  while (std::size_t n = space_at_end(text)) text.remove_suffix(n);
  // Leading spaces go first, so text made only of spaces is emptied before the suffix loop runs.
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Bytes 0x80 and above are left alone, so multibyte UTF-8 sequences pass through intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

namespace {

// Encodes one code point in one to four bytes; its only caller passes nothing above U+10FFFF.
void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      // Example: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four
      // bytes.
      append_utf8(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00), out);
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      out += kReplacement;
    } else {
      append_utf8(unit, out);
    }
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint next = next_code_point(text.substr(i));
    // An invalid sequence decodes to U+FFFD, below 0x10000, so it takes one unit.
    if (next.value < 0x10000) {
      out += static_cast<char16_t>(next.value);
    } else {
      // Example: 0x1F600 less 0x10000 is 0xF600; its top ten bits 0x3D give 0xD83D, its low ten
      // 0x200 give 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((next.value - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((next.value - 0x10000) & 0x3FF));
    }
    i += next.length;
  }
  return out;
}

}  // namespace framora::platform
