/*
 * Translates between request format names, ImageKind and file extensions: the first two through
 * kImageFormats, the last through a fixed list of extensions compared in lower case.
 */
#include "output/image_format.h"

#include <string>

#include "platform/paths.h"
#include "platform/text.h"

namespace framora::output {

ImageKind image_kind(std::string_view image_format) {
  for (const ImageFormat& format : kImageFormats) {
    if (format.name == image_format) return format.kind;
  }
  // Any name not matched exactly, including another case such as "PNG", falls back to JPEG.
  return ImageKind::kJpeg;
}

std::string_view extension_of(ImageKind kind) {
  for (const ImageFormat& format : kImageFormats) {
    if (format.kind == kind) return format.name;
  }
  // Reached only when no entry has `kind`; the first entry, "jpg", is returned.
  return kImageFormats[0].name;
}

std::optional<ImageKind> kind_from_extension(const std::filesystem::path& path) {
  // extension() keeps the leading dot and only the last one, and lowering it makes ".JPEG" match;
  // a name with no dot gives an empty extension and so nothing.
  const std::string extension = platform::ascii_lower(platform::path_to_text(path.extension()));
  if (extension == ".jpg" || extension == ".jpeg") return ImageKind::kJpeg;
  if (extension == ".png") return ImageKind::kPng;
  if (extension == ".webp") return ImageKind::kWebp;
  return std::nullopt;
}

}  // namespace framora::output
