// The picture formats a run writes, by the name a request gives each: parsed once, where a
// request comes in, and carried as an ImageKind from there on.
#ifndef FRAMORA_OUTPUT_IMAGE_FORMAT_H_
#define FRAMORA_OUTPUT_IMAGE_FORMAT_H_

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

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

// The name of `kind` in kImageFormats: "jpg", "png" or "webp". It is the extension of the
// files of that format, and the format the upscaler is asked to write.
std::string_view extension_of(ImageKind kind);

// The format named by a file's extension (jpg/jpeg, png, webp; case-insensitive), or nothing.
std::optional<ImageKind> kind_from_extension(const std::filesystem::path& path);

}  // namespace framora::output

#endif  // FRAMORA_OUTPUT_IMAGE_FORMAT_H_
