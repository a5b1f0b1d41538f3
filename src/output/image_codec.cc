/*
 * Converts between raw 8-bit RGB buffers and JPEG, PNG or WebP file bytes held in memory.
 * encode_image and decode_image pick a codec by ImageKind; JPEG handles any kind not matched
 * earlier, and running out of memory becomes an "out of memory" failure. Every encoder first
 * checks the buffer against the sizes and the format's largest side. Every decoder reads the
 * header sizes and refuses more than kMaxDecodedPixels before allocating pixels. The PNG path
 * handles libpng's longjmp errors by keeping all objects with destructors in a PngState owned by
 * the caller, and encoded bytes travel in EncodedBytes until they are copied or moved into a
 * vector.
 */
#include "output/image_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <zlib.h>

namespace framora::output {

namespace {

// The bytes of an encoded picture in memory that one of the codecs allocated.
struct EncodedBytes {
  // The default deleter does nothing, so an EncodedBytes whose data is null frees nothing; the
  // JPEG and WebP encoders install tjFree or WebPFree, so each buffer goes back to the library
  // that allocated it.
  std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> data{nullptr, [](std::uint8_t*) {}};
  std::size_t size = 0;
  std::vector<std::uint8_t> owned;  // Used instead of `data` by the PNG encoder.

  // Uses the codec buffer when one is set and the vector otherwise, so the PNG encoder's output
  // needs no copy.
  std::span<const std::uint8_t> bytes() const {
    return data ? std::span<const std::uint8_t>(data.get(), size)
                : std::span<const std::uint8_t>(owned);
  }
};

// The size of a width × height RGB picture in bytes, or nothing when it does not fit.
std::optional<std::size_t> rgb_size(std::uint32_t width, std::uint32_t height) {
  // The product is computed in 64 bits: 40000 x 40000 x 3 = 4 800 000 000 does not fit in 32 bits,
  // and where size_t is 32 bits the check below refuses it.
  const std::uint64_t size = std::uint64_t{width} * height * 3;
  if (size > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(size);
}

// The size in bytes of the RGB pixels a decoder is about to allocate for a picture whose
// header claims width x height; fails above kMaxDecodedPixels.
Result<std::size_t> decoded_size(std::uint32_t width, std::uint32_t height) {
  // Pixels are counted before bytes, for example 64272 x 32779, about 2.1e9, fails. At or under
  // the limit the byte count is at most 3e8, so rgb_size below always has a value.
  if (std::uint64_t{width} * height > kMaxDecodedPixels) {
    return fail("picture of " + std::to_string(width) + "x" + std::to_string(height) +
                " is too large to decode");
  }
  return *rgb_size(width, height);
}

// Fails on a zero side, on a side over the format's limit, or on a buffer that is not exactly
// width x height x 3 bytes; 10 x 11 with 300 bytes fails because 330 != 300. The side limits also
// keep the encoders' int casts in range.
Result<void> check_picture(std::span<const std::uint8_t> rgb, std::uint32_t width,
                           std::uint32_t height, std::uint32_t max_side) {
  if (width == 0 || height == 0) return fail("empty picture");
  if (width > max_side || height > max_side) {
    return fail("picture of " + std::to_string(width) + "x" + std::to_string(height) +
                " is too large for this format");
  }
  const auto size = rgb_size(width, height);
  if (!size || *size != rgb.size()) return fail("picture size does not match its pixels");
  return {};
}

// --- JPEG (TurboJPEG) ---

constexpr int kJpegQuality = 75;
constexpr std::uint32_t kJpegMaxSide = 65500;  // JPEG_MAX_DIMENSION of libjpeg.

// Frees the TurboJPEG handle on every return path. Copying is deleted so the handle is destroyed
// only once.
struct TjHandle {
  tjhandle handle;
  explicit TjHandle(tjhandle h) : handle(h) {}
  ~TjHandle() {
    if (handle != nullptr) tjDestroy(handle);
  }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
};

Result<EncodedBytes> encode_jpeg(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                 std::uint32_t height) {
  if (auto ok = check_picture(rgb, width, height, kJpegMaxSide); !ok) {
    return fail(ok.error());
  }
  TjHandle compressor(tjInitCompress());
  // Creating the handle failed, so the error is read without a handle.
  if (compressor.handle == nullptr) return fail(tjGetErrorStr2(nullptr));
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means rows of width x 3 bytes with no padding. TJSAMP_420 halves the chroma in
  // both directions. TurboJPEG allocates `buffer` and sets `size`.
  if (tjCompress2(compressor.handle, rgb.data(), static_cast<int>(width), 0,
                  static_cast<int>(height), TJPF_RGB, &buffer, &size, TJSAMP_420, kJpegQuality,
                  0) != 0) {
    // The message is copied while the handle is still alive, because TjHandle destroys it on
    // return.
    std::string error = tjGetErrorStr2(compressor.handle);
    tjFree(buffer);
    return fail(error);
  }
  EncodedBytes encoded;
  // The buffer is owned from here on and released with tjFree when EncodedBytes is destroyed.
  encoded.data = {buffer, [](std::uint8_t* p) { tjFree(p); }};
  encoded.size = size;
  return encoded;
}

Result<RgbImage> decode_jpeg(std::span<const std::uint8_t> file) {
  TjHandle decompressor(tjInitDecompress());
  if (decompressor.handle == nullptr) return fail(tjGetErrorStr2(nullptr));
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  // Reads only the header, to learn the sizes before any pixel memory is allocated.
  if (tjDecompressHeader3(decompressor.handle, file.data(), file.size(), &width, &height,
                          &subsampling, &colorspace) != 0) {
    return fail(tjGetErrorStr2(decompressor.handle));
  }
  // Zero and negative sizes are refused before the cast, where a negative value would become a
  // huge unsigned side.
  if (width <= 0 || height <= 0) return fail("empty picture");
  RgbImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  const auto size = decoded_size(image.width, image.height);
  if (!size) return fail(size.error());
  image.pixels.resize(*size);
  // Only a fatal error fails. A non-fatal one (TJERR_WARNING) keeps the picture as far as it was
  // decoded.
  if (tjDecompress2(decompressor.handle, file.data(), file.size(), image.pixels.data(), width, 0,
                    height, TJPF_RGB, 0) != 0 &&
      tjGetErrorCode(decompressor.handle) == TJERR_FATAL) {
    return fail(tjGetErrorStr2(decompressor.handle));
  }
  return image;
}

// --- PNG (libpng) ---
//
// libpng reports errors by longjmp. The functions that call it keep only trivially
// destructible locals; everything with a destructor lives in the caller's state object.

struct PngState {
  // The encoder appends the encoded bytes here through png_write_to_memory; the decoder resizes it
  // to hold the pixels.
  std::vector<std::uint8_t> out;     // Encoded bytes, or decoded pixels.
  std::vector<png_bytep> rows;       // Row pointers into the pixels.
  std::span<const std::uint8_t> in;  // File being decoded.
  // Count of input bytes already consumed. The check in png_read_from_memory keeps it at or below
  // in.size().
  std::size_t read_offset = 0;
  // A plain char array needs no destructor, and because it lives in the caller's object the
  // message is still there after the longjmp.
  char error[256] = {};
};

// Stores the message and then jumps back to the setjmp in png_encode_into or png_decode_into,
// which returns false. It never returns to libpng.
void png_on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->error, sizeof state->error, "%s", message);
  png_longjmp(png, 1);
}

void png_on_warning(png_structp, png_const_charp) {}

// bad_alloc is caught here so that no C++ exception unwinds through libpng's C frames.
void png_write_to_memory(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  bool out_of_memory = false;
  try {
    state->out.insert(state->out.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  // Outside the handler: png_error does not return.
  if (out_of_memory) png_error(png, "out of memory");
}

void png_read_from_memory(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  // Written as a subtraction so that offset + length cannot overflow. An empty file fails on its
  // very first read.
  if (state->in.size() - state->read_offset < length) png_error(png, "truncated PNG file");
  std::memcpy(data, state->in.data() + state->read_offset, length);
  state->read_offset += length;
}

// Returns false with state->error set on failure.
bool png_encode_into(PngState* state, const std::uint8_t* rgb, std::uint32_t width,
                     std::uint32_t height) {
  // `state` is given as the error pointer so that png_on_error can find its error buffer.
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, state, png_on_error, png_on_warning);
  if (png == nullptr) {
    std::snprintf(state->error, sizeof state->error, "cannot start the PNG encoder");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(state->error, sizeof state->error, "cannot start the PNG encoder");
    return false;
  }
  // setjmp returns nonzero only after png_on_error jumps back; by then state->error holds the
  // message, and both structs are freed here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, state, png_write_to_memory, nullptr);
  // Level 1 compression. With every filter allowed, libpng chooses one per row.
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  const std::size_t stride = std::size_t{width} * 3;
  for (std::uint32_t y = 0; y < height; ++y) {
    png_write_row(png, rgb + y * stride);
  }
  // Writes the closing IEND chunk.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

Result<EncodedBytes> encode_png(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                std::uint32_t height) {
  if (auto ok = check_picture(rgb, width, height, PNG_UINT_31_MAX); !ok) return fail(ok.error());
  PngState state;
  // A guess of half the raw size to cut down reallocations; the insert grows past it when needed.
  state.out.reserve(rgb.size() / 2);
  if (!png_encode_into(&state, rgb.data(), width, height)) return fail(state.error);
  EncodedBytes encoded;
  // `data` stays null, so bytes() and encode_image use this vector.
  encoded.owned = std::move(state.out);
  return encoded;
}

// Decodes into state->out as 8-bit RGB; returns false with state->error set on failure.
bool png_decode_into(PngState* state, std::uint32_t* width, std::uint32_t* height) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, state, png_on_error, png_on_warning);
  if (png == nullptr) {
    std::snprintf(state->error, sizeof state->error, "cannot start the PNG decoder");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(state->error, sizeof state->error, "cannot start the PNG decoder");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, state, png_read_from_memory);
  // libpng allocates a chunk's whole length, as its header claims it, before reading it: a
  // few bytes claiming a 2 GB text chunk asked for 2 GB. None of the ancillary chunks it knows
  // (text, colour profiles, gamma, times...) changes the pixels we take, so all are skipped
  // unread, as unknown chunks are; the transparency chunk, which does, is kept.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  // Reads the signature and the header chunks that come before the image data.
  png_read_info(png, info);
  // Every colour type and depth becomes 8-bit RGB: palettes and low depths expanded,
  // 16 bits scaled down, grey copied into three channels, alpha dropped.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  // Makes png_read_image return finished rows even for interlaced files.
  png_set_interlace_handling(png);
  // Applies the transforms, so the sizes and row bytes below describe the RGB output.
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  // After the transforms every row must be exactly width x 3 bytes; any other layout would not fit
  // the row buffers below.
  if (png_get_rowbytes(png, info) != std::size_t{*width} * 3) {
    png_error(png, "unexpected PNG layout");
  }
  // Checked before the resize, so a 20000 x 20000 header (4e8 pixels) fails without allocating.
  if (std::uint64_t{*width} * *height > kMaxDecodedPixels) {
    char message[96];
    std::snprintf(message, sizeof message, "picture of %ux%u is too large to decode", *width,
                  *height);
    png_error(png, message);
  }
  const std::size_t stride = std::size_t{*width} * 3;
  bool out_of_memory = false;
  // bad_alloc is caught for the same reason as in png_write_to_memory.
  try {
    state->out.resize(stride * *height);
    state->rows.resize(*height);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  if (out_of_memory) png_error(png, "out of memory");
  // Each row pointer points into the one contiguous pixel buffer.
  for (std::uint32_t y = 0; y < *height; ++y) state->rows[y] = state->out.data() + y * stride;
  png_read_image(png, state->rows.data());
  // Reads the chunks after the image data, so a file that ends early fails here.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

Result<RgbImage> decode_png(std::span<const std::uint8_t> file) {
  PngState state;
  state.in = file;
  RgbImage image;
  if (!png_decode_into(&state, &image.width, &image.height)) return fail(state.error);
  image.pixels = std::move(state.out);
  return image;
}

// --- WebP (libwebp) ---

Result<EncodedBytes> encode_webp(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                 std::uint32_t height) {
  // The libwebp side limit, 16383, is checked first; a 20000 x 1 picture fails before encoding.
  if (auto ok = check_picture(rgb, width, height, WEBP_MAX_DIMENSION); !ok) {
    return fail(ok.error());
  }
  std::uint8_t* buffer = nullptr;
  const std::size_t size =
      WebPEncodeLosslessRGB(rgb.data(), static_cast<int>(width), static_cast<int>(height),
                            static_cast<int>(width * 3), &buffer);
  if (size == 0) {
    // Frees whatever the encoder may have set before it failed.
    WebPFree(buffer);
    return fail("the WebP encoder failed");
  }
  EncodedBytes encoded;
  encoded.data = {buffer, [](std::uint8_t* p) { WebPFree(p); }};
  encoded.size = size;
  return encoded;
}

Result<RgbImage> decode_webp(std::span<const std::uint8_t> file) {
  int width = 0;
  int height = 0;
  // Parses only the headers, so the sizes are known before any allocation.
  if (!WebPGetInfo(file.data(), file.size(), &width, &height) || width <= 0 || height <= 0) {
    return fail("not a WebP picture");
  }
  RgbImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  const auto size = decoded_size(image.width, image.height);
  if (!size) return fail(size.error());
  image.pixels.resize(*size);
  // Decodes into the buffer allocated above, using its size and a stride of width x 3. A null
  // result covers a broken file and a picture that does not fit the buffer.
  if (WebPDecodeRGBInto(file.data(), file.size(), image.pixels.data(), image.pixels.size(),
                        width * 3) == nullptr) {
    return fail("cannot decode the WebP picture");
  }
  return image;
}

// JPEG sits after the switch, so any kind value that is not listed is encoded as JPEG.
Result<EncodedBytes> encode(ImageKind kind, std::span<const std::uint8_t> rgb, std::uint32_t width,
                            std::uint32_t height) {
  try {
    switch (kind) {
      case ImageKind::kPng:
        return encode_png(rgb, width, height);
      case ImageKind::kWebp:
        return encode_webp(rgb, width, height);
      case ImageKind::kJpeg:
        break;
    }
    return encode_jpeg(rgb, width, height);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_image(ImageKind kind, std::span<const std::uint8_t> rgb,
                                               std::uint32_t width, std::uint32_t height) {
  auto encoded = encode(kind, rgb, width, height);
  if (!encoded) return fail(encoded.error());
  // Codec-allocated bytes are copied into a vector, and the codec buffer is then freed as
  // `encoded` goes out of scope. PNG's vector is moved.
  if (encoded->owned.empty()) {
    auto bytes = encoded->bytes();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  return std::move(encoded->owned);
}

// Dispatches the same way as encode: JPEG also handles any kind that is not listed.
Result<RgbImage> decode_image(ImageKind kind, std::span<const std::uint8_t> file) {
  try {
    switch (kind) {
      case ImageKind::kPng:
        return decode_png(file);
      case ImageKind::kWebp:
        return decode_webp(file);
      case ImageKind::kJpeg:
        break;
    }
    return decode_jpeg(file);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

}  // namespace framora::output
