// Encoding, decoding and writing pictures: JPEG (TurboJPEG), PNG (libpng), WebP (libwebp).
//
// One options-free table decides the format from the request's `imageFormat` text; the
// writer and the upscale fallback share the same settings: JPEG quality 75, PNG with the
// fastest compression and adaptive per-row filters, WebP lossless. Pictures are 8-bit RGB,
// rows top to bottom, no padding, no alpha, no colour profile. Thread-safe: every call owns
// its codec state.
#ifndef FRAMORA_OUTPUT_IMAGE_CODEC_H_
#define FRAMORA_OUTPUT_IMAGE_CODEC_H_

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace framora::output {

enum class ImageKind { kJpeg, kPng, kWebp };

// A picture format by the name a request gives it, which is also its file extension.
struct ImageFormat {
  std::string_view name;
  ImageKind kind;
};

// The formats a run writes, JPEG first.
inline constexpr std::array<ImageFormat, 3> kImageFormats = {{
    {"jpg", ImageKind::kJpeg},
    {"png", ImageKind::kPng},
    {"webp", ImageKind::kWebp},
}};

// The format for a request's `imageFormat`, compared byte for byte with the names of
// kImageFormats; JPEG for anything else ("JPG", "jpeg", "bmp", "").
ImageKind image_kind(std::string_view image_format);

// The name of `kind` in kImageFormats: "jpg", "png" or "webp".
std::string_view extension_of(ImageKind kind);

// The format named by a file's extension (jpg/jpeg, png, webp; case-insensitive), or nothing.
std::optional<ImageKind> kind_from_extension(const std::filesystem::path& path);

// An 8-bit RGB picture owned by value.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width × height × 3 bytes.
};

// Encodes `rgb` (width × height × 3 bytes) into the bytes of a picture file.
Result<std::vector<std::uint8_t>> encode_image(ImageKind kind, std::span<const std::uint8_t> rgb,
                                               std::uint32_t width, std::uint32_t height);

// Encodes and writes a picture file at `path`, replacing any file of that name. The bytes go
// to a temporary file in the same folder through an 8 KiB buffer and are renamed into place
// only when complete, so no reader and no crash ever sees half a picture, and no temporary
// file remains. The error text is the system's or the encoder's message. When `no_room` is
// given it tells whether the write failed for want of room (the file system or the user's
// quota is full, or the file would pass the process's size limit): a failure that every
// later picture in the folder would meet too.
Result<void> write_image_file(const std::filesystem::path& path, ImageKind kind,
                              std::span<const std::uint8_t> rgb, std::uint32_t width,
                              std::uint32_t height, bool* no_room = nullptr);

// The largest picture decode_image() accepts: 100 megapixels, 300 MB of RGB, more than the
// largest frame a run writes (9999 x 9999). A file whose header claims more is refused before
// anything is allocated, so that a few bytes cannot make the program claim gigabytes.
inline constexpr std::uint64_t kMaxDecodedPixels = 100'000'000;

// Decodes the bytes of a picture file of the format `kind`, converted to 8-bit RGB (alpha
// dropped, other depths converted). The bytes are untrusted: anything that is not a whole
// picture of that format, or that is larger than kMaxDecodedPixels, fails with a message.
Result<RgbImage> decode_image(ImageKind kind, std::span<const std::uint8_t> file);

// Reads a picture file and decodes it as decode_image() does, the format chosen by its
// extension.
Result<RgbImage> read_image_file(const std::filesystem::path& path);

// Whether the picture file at `path` ends where its format says it ends: a JPEG with its
// end-of-image marker, a PNG with its closing IEND chunk, a WebP as long as its RIFF header
// says. A file cut short by a writer that died fails, even where read_image_file() would
// still make a picture of it.
bool is_whole_image_file(const std::filesystem::path& path);

}  // namespace framora::output

#endif  // FRAMORA_OUTPUT_IMAGE_CODEC_H_
