/*
 * Connects the in-memory codecs to files. Writing encodes with encode_image and hands the bytes to
 * platform::replace_file. Reading chooses the format from the extension, loads the whole file
 * through platform::read_file and decodes it. is_whole_image_file checks only where the file's
 * bytes start and end, without decoding.
 */
#include "output/image_file.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/file.h"
#include "platform/paths.h"

namespace framora::output {

namespace fs = std::filesystem;

Result<void> write_image_file(const fs::path& path, ImageKind kind,
                              std::span<const std::uint8_t> rgb, std::uint32_t width,
                              std::uint32_t height, bool* no_room) {
  // Reset first, so it reads false after an encoder failure and after a success.
  if (no_room != nullptr) *no_room = false;
  auto encoded = encode_image(kind, rgb, width, height);
  if (!encoded) return fail(encoded.error());
  int error_code = 0;
  auto replaced = platform::replace_file(path, *encoded, &error_code);
  // Set only when the replacement failed, from the platform's error code.
  if (!replaced && no_room != nullptr) *no_room = platform::is_no_room(error_code);
  return replaced;
}

bool is_whole_image_file(const fs::path& path) {
  const auto kind = kind_from_extension(path);
  if (!kind) return false;
  auto file = platform::read_file(path);
  if (!file) return false;
  const std::span<const std::uint8_t> bytes = *file;
  // False for a file shorter than the tail, so an empty file fails every format.
  const auto ends_with = [&](std::initializer_list<std::uint8_t> tail) {
    return bytes.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size()));
  };
  switch (*kind) {
    case ImageKind::kJpeg:
      // Requires the start-of-image marker at the beginning and end-of-image at the end. At least
      // 4 bytes keeps the two markers from overlapping.
      return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && ends_with({0xFF, 0xD9});
    case ImageKind::kPng:
      return ends_with({0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    case ImageKind::kWebp: {
      if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return false;
      // Little-endian. Byte 7 is widened before its shift, so a high bit does not land in an int's
      // sign bit. The size counts bytes after the 8-byte header, so 25 means a 33-byte file.
      const std::uint32_t riff_size =
          bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
      return std::uint64_t{riff_size} + 8 == bytes.size();
    }
  }
  return false;
}

Result<RgbImage> read_image_file(const fs::path& path) {
  const auto kind = kind_from_extension(path);
  if (!kind) return fail("unsupported picture format: " + platform::path_to_text(path.extension()));
  try {
    auto file = platform::read_file(path);
    if (!file) return fail(file.error());
    return decode_image(*kind, *file);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

}  // namespace framora::output
