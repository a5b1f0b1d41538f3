/*
 * Checks that request format names are matched byte for byte, with every other name falling back
 * to JPEG, and that file extensions are matched without regard to case.
 */
#include "output/image_format.h"

#include <gtest/gtest.h>

namespace framora::output {
namespace {

TEST(ImageFormatTest, OnlyExactWebpAndPngChooseThoseFormats) {
  const struct {
    const char* image_format;
    ImageKind kind;
    const char* extension;
  } cases[] = {
      // clang-format off
      {"webp",  ImageKind::kWebp, "webp"},
      {"png",   ImageKind::kPng,  "png"},
      {"jpg",   ImageKind::kJpeg, "jpg"},
      {"jpeg",  ImageKind::kJpeg, "jpg"},
      {"JPG",   ImageKind::kJpeg, "jpg"},
      {"bmp",   ImageKind::kJpeg, "jpg"},
      {"PNG",   ImageKind::kJpeg, "jpg"},
      {"webp ", ImageKind::kJpeg, "jpg"},
      {"",      ImageKind::kJpeg, "jpg"},
      // clang-format on
  };
  for (const auto& c : cases) {
    EXPECT_EQ(image_kind(c.image_format), c.kind) << '"' << c.image_format << '"';
    // Naming the chosen kind again gives "jpg" for every fallback, so "jpeg" or "JPG" never come
    // back as a name.
    EXPECT_EQ(extension_of(image_kind(c.image_format)), c.extension) << c.image_format;
  }
}

TEST(ImageFormatTest, FileExtensionsAreReadWithoutRegardToCase) {
  EXPECT_EQ(kind_from_extension("a/scene_001_00-00-00.07.jpg"), ImageKind::kJpeg);
  EXPECT_EQ(kind_from_extension("b.JPEG"), ImageKind::kJpeg);
  EXPECT_EQ(kind_from_extension("c.Png"), ImageKind::kPng);
  EXPECT_EQ(kind_from_extension("d.WEBP"), ImageKind::kWebp);
  EXPECT_EQ(kind_from_extension("e.bmp"), std::nullopt);
  // A bare "jpg" has no dot, hence no extension, and names no format.
  EXPECT_EQ(kind_from_extension("jpg"), std::nullopt);
  // Only the last extension, ".tmp", counts, so a name with ".jpg" inside it is still not a
  // picture.
  EXPECT_EQ(kind_from_extension(".hidden.jpg.123-4.tmp"), std::nullopt);
}

}  // namespace
}  // namespace framora::output
