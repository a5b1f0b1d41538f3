// Picture files: a picture encoded and written in one piece, and a picture file read back.
//
// The codecs (image_codec.h) work in memory; this is where their bytes meet the disk,
// through platform/file.h. Thread-safe: every call owns what it touches.
#ifndef FRAMORA_OUTPUT_IMAGE_FILE_H_
#define FRAMORA_OUTPUT_IMAGE_FILE_H_

#include <cstdint>
#include <filesystem>
#include <span>

#include "output/image_codec.h"
#include "output/image_format.h"
#include "platform/result.h"

namespace framora::output {

// Encodes and writes a picture file at `path`, replacing any file of that name. The encoded
// bytes replace the file atomically (platform::replace_file: a temporary file in the same
// folder, flushed to the disk and renamed into place), so no reader and no crash ever sees
// half a picture, and no temporary file remains. The error text is the system's or the
// encoder's message. When `no_room` is given it tells whether the write failed for want of
// room (the file system or the user's quota is full, or the file would pass the process's
// size limit): a failure that every later picture in the folder would meet too.
Result<void> write_image_file(const std::filesystem::path& path, ImageKind kind,
                              std::span<const std::uint8_t> rgb, std::uint32_t width,
                              std::uint32_t height, bool* no_room = nullptr);

// Reads a picture file and decodes it as decode_image() does, the format chosen by its
// extension.
Result<RgbImage> read_image_file(const std::filesystem::path& path);

// Whether the picture file at `path` ends where its format says it ends: a JPEG with its
// end-of-image marker, a PNG with its closing IEND chunk, a WebP as long as its RIFF header
// says. A file cut short by a writer that died fails, even where read_image_file() would
// still make a picture of it.
bool is_whole_image_file(const std::filesystem::path& path);

}  // namespace framora::output

#endif  // FRAMORA_OUTPUT_IMAGE_FILE_H_
