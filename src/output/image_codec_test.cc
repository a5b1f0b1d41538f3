#include "output/image_codec.h"
#include "output/image_file.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace framora::output {
namespace {

namespace fs = std::filesystem;
using framora::testing::TempDir;

// A smooth picture whose pixels all differ, so that swapped channels, rows or an offset show
// up (and JPEG's chroma subsampling does not).
RgbImage pattern(std::uint32_t width, std::uint32_t height) {
  RgbImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(x * 255 / width);
      p[1] = static_cast<std::uint8_t>(y * 255 / height);
      p[2] = static_cast<std::uint8_t>(128 + x - y);
    }
  }
  return image;
}

double mean_difference(const RgbImage& a, const RgbImage& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
  return sum / static_cast<double>(a.pixels.size());
}

std::vector<fs::path> entries(const fs::path& dir) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

TEST(ImageCodecTest, WritesAndReadsBackEveryFormat) {
  TempDir dir;
  const RgbImage original = pattern(37, 23);  // Odd sides: no row padding, no 4:2:0 rounding.
  const struct {
    ImageKind kind;
    const char* name;
    std::string magic;
  } cases[] = {
      {ImageKind::kJpeg, "a.jpg", "\xFF\xD8\xFF"},
      {ImageKind::kPng, "a.png", "\x89PNG\r\n\x1A\n"},
      {ImageKind::kWebp, "a.webp", "RIFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    ASSERT_TRUE(write_image_file(path, c.kind, original.pixels, 37, 23).ok());
    EXPECT_EQ(framora::testing::read_file(path).substr(0, c.magic.size()), c.magic);

    auto decoded = read_image_file(path);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->width, 37u);
    EXPECT_EQ(decoded->height, 23u);
    if (c.kind == ImageKind::kJpeg) {
      EXPECT_LT(mean_difference(original, *decoded), 3.0);
    } else {
      EXPECT_EQ(decoded->pixels, original.pixels) << "lossless formats give back every byte";
    }
    auto in_memory = encode_image(c.kind, original.pixels, 37, 23);
    ASSERT_TRUE(in_memory.ok());
    EXPECT_EQ(std::string(in_memory->begin(), in_memory->end()), framora::testing::read_file(path));
  }
  EXPECT_EQ(entries(dir.path()).size(), 3u) << "no temporary file remains";
}

TEST(ImageCodecTest, UsesTheWritersSettings) {
  const RgbImage picture = pattern(16, 16);
  auto as_text = [&](ImageKind kind) {
    auto bytes = encode_image(kind, picture.pixels, 16, 16);
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? std::string(bytes->begin(), bytes->end()) : std::string();
  };
  // JPEG quality 75: libjpeg scales its standard luminance table by quality, and at 75 the
  // first entry, 16, becomes 8. The first DQT segment holds that table.
  const std::string jpeg = as_text(ImageKind::kJpeg);
  const auto dqt = jpeg.find("\xFF\xDB");
  ASSERT_NE(dqt, std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(jpeg[dqt + 5]), 8);
  // PNG: the zlib header in IDAT declares the fastest level (FLEVEL, the top two bits of its
  // second byte, is 0; the default level would give 2).
  const std::string png = as_text(ImageKind::kPng);
  const auto idat = png.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(png[idat + 5]) >> 6, 0);
  // WebP: a lossless ("VP8L") bitstream.
  EXPECT_EQ(as_text(ImageKind::kWebp).substr(12, 4), "VP8L");
}

TEST(ImageCodecTest, RefusesPixelsThatDoNotMatchTheSize) {
  const std::vector<std::uint8_t> pixels(10 * 10 * 3);
  for (ImageKind kind : {ImageKind::kJpeg, ImageKind::kPng, ImageKind::kWebp}) {
    EXPECT_FALSE(encode_image(kind, pixels, 10, 11).ok());
    EXPECT_FALSE(encode_image(kind, {}, 0, 0).ok());
  }
  // WebP stops at 16383 pixels a side; the error says so rather than crashing.
  const std::vector<std::uint8_t> wide(std::size_t{20000} * 3);
  EXPECT_FALSE(encode_image(ImageKind::kWebp, wide, 20000, 1).ok());
}

TEST(ImageCodecTest, ReadingFailsCleanlyOnBrokenOrUnknownFiles) {
  TempDir dir;
  const RgbImage picture = pattern(30, 20);
  ASSERT_TRUE(write_image_file(dir / "whole.png", ImageKind::kPng, picture.pixels, 30, 20).ok());
  const std::string png = framora::testing::read_file(dir / "whole.png");
  std::ofstream(dir / "truncated.png", std::ios::binary) << png.substr(0, png.size() / 2);
  std::ofstream(dir / "garbage.jpg") << "not a picture";
  std::ofstream(dir / "garbage.webp") << "RIFF....WEBPVP8L";
  std::ofstream(dir / "empty.png") << "";
  fs::copy_file(dir / "whole.png", dir / "picture.bmp");
  for (const char* name :
       {"truncated.png", "garbage.jpg", "garbage.webp", "empty.png", "picture.bmp", "absent.jpg"}) {
    EXPECT_FALSE(read_image_file(dir / name).ok()) << name;
  }
  EXPECT_EQ(read_image_file(dir / "absent.jpg").error(), "No such file or directory");
}

// A few bytes whose header claims a huge picture: found by fuzz/jpeg_decoder (a 47-byte JPEG
// that made the decoder allocate 6.3 GB), and the same trick in PNG and WebP. Each is
// refused before the pixels are allocated, whatever follows the header.
TEST(ImageCodecTest, RefusesHeadersThatClaimAHugePicture) {
  const struct {
    ImageKind kind;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {ImageKind::kJpeg,  // 64272 x 32779 (fuzz/corpus/jpeg_decoder/huge-header.jpg).
       {0xff, 0xd8, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0x80, 0x0b, 0xfb, 0x10, 0x01,
        0x01, 0x11, 0x00, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0xd8, 0xff, 0xc0,
        0x00, 0x0b, 0x08, 0x00, 0x0c, 0x00, 0x12, 0x01, 0x01, 0x11, 0x00, 0xff,
        0xda, 0x00, 0x08, 0x01, 0x01, 0xef, 0x03, 0xef, 0x03, 0x11, 0x04}},
      {ImageKind::kPng,  // 20000 x 20000 RGB, a 1.2 GB picture.
       {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x4e, 0x20, 0x00, 0x00, 0x4e, 0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x6c,
        0x12, 0xd1, 0x6e, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60,
        0xa0, 0x00, 0x00, 0x00, 0x00, 0x3d, 0x00, 0x01, 0x2c, 0xbd, 0xed, 0x98}},
      {ImageKind::kWebp,  // Lossless, 16383 x 16383.
       {0x52, 0x49, 0x46, 0x46, 0x19, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38,
        0x4c, 0x0d, 0x00, 0x00, 0x00, 0x2f, 0xfe, 0xbf, 0xff, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(extension_of(c.kind));
    const auto decoded = decode_image(c.kind, c.bytes);
    ASSERT_FALSE(decoded.ok());
    EXPECT_NE(decoded.error().find("is too large to decode"), std::string::npos)
        << decoded.error();
  }
}

// PNG files of every colour type and depth, made by the real FFmpeg from a picture with
// see-through parts, come back as the 8-bit RGB that FFmpeg itself decodes from them: low
// depths and palettes expanded, 16 bits scaled, grey copied, alpha dropped (not blended).
TEST(ImageCodecTest, ReadsPngOfEveryColourTypeAsRgb) {
  TempDir dir;
  const std::vector<std::string> pixel_formats = {
      "rgb24", "rgba", "rgb48be", "rgba64be", "pal8", "gray", "gray16be", "ya8", "monob"};
  // One FFmpeg run writes every PNG, a second one decodes them all.
  std::vector<std::string> make = {"-f", "lavfi", "-i",
                                   "testsrc2=size=24x10,format=rgba,colorchannelmixer=aa=0.3"};
  std::vector<std::string> decode;
  std::vector<std::string> to_raw;
  for (std::size_t i = 0; i < pixel_formats.size(); ++i) {
    const std::string png = (dir / (pixel_formats[i] + ".png")).string();
    make.insert(make.end(), {"-frames:v", "1", "-pix_fmt", pixel_formats[i], png});
    decode.insert(decode.end(), {"-i", png});
    to_raw.insert(to_raw.end(), {"-map", std::to_string(i), "-f", "rawvideo", "-pix_fmt", "rgb24",
                                 (dir / (pixel_formats[i] + ".rgb")).string()});
  }
  decode.insert(decode.end(), to_raw.begin(), to_raw.end());
  framora::testing::run_ffmpeg(make);
  framora::testing::run_ffmpeg(decode);

  for (const auto& pixel_format : pixel_formats) {
    SCOPED_TRACE(pixel_format);
    const std::string expected = framora::testing::read_file(dir / (pixel_format + ".rgb"));
    auto decoded = read_image_file(dir / (pixel_format + ".png"));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->width, 24u);
    EXPECT_EQ(decoded->height, 10u);
    ASSERT_EQ(decoded->pixels.size(), expected.size());
    int largest_difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      largest_difference =
          std::max(largest_difference,
                   std::abs(decoded->pixels[i] - static_cast<unsigned char>(expected[i])));
    }
    EXPECT_LE(largest_difference, 1);
  }
}

TEST(ImageCodecTest, ReadsGreyJpegAndAlphaWebpAsRgb) {
  TempDir dir;
  framora::testing::run_ffmpeg({"-f", "lavfi", "-i", "color=c=white:size=16x8", "-frames:v", "1",
                                "-pix_fmt", "gray", (dir / "grey.jpg").string()});
  framora::testing::run_ffmpeg({"-f", "lavfi", "-i", "color=c=0x20C040@0.5:size=16x8", "-frames:v",
                                "1", "-pix_fmt", "yuva420p", "-c:v", "libwebp", "-lossless", "1",
                                (dir / "alpha.webp").string()});
  auto grey = read_image_file(dir / "grey.jpg");
  ASSERT_TRUE(grey.ok()) << grey.error();
  EXPECT_EQ(grey->pixels.size(), 16u * 8 * 3);
  EXPECT_NEAR(grey->pixels[0], 255, 2);
  EXPECT_EQ(grey->pixels[0], grey->pixels[2]);
  auto alpha = read_image_file(dir / "alpha.webp");
  ASSERT_TRUE(alpha.ok()) << alpha.error();
  EXPECT_EQ(alpha->pixels.size(), 16u * 8 * 3);
  EXPECT_NEAR(alpha->pixels[1], 0xC0, 3);
}

}  // namespace
}  // namespace framora::output
