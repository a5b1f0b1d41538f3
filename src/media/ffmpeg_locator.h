// Finding the FFmpeg executable.
#ifndef FRAMORA_MEDIA_FFMPEG_LOCATOR_H_
#define FRAMORA_MEDIA_FFMPEG_LOCATOR_H_

#include <filesystem>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "platform/result.h"

namespace framora::media {

// The folders the search looks in; either may be unknown.
using ToolDirs = platform::ProgramDirs;

// "ffmpeg-" + the build's target triple.
std::string ffmpeg_file_name();

// The first of: executable folder / ffmpeg_file_name(); resource folder / ffmpeg_file_name();
// resource folder / "bin" / ffmpeg_file_name() (each if it exists, file or folder); then an
// executable "ffmpeg" on PATH. Fails with the Chinese `ffmpeg_not_found` text.
Result<std::filesystem::path> locate_ffmpeg(const ToolDirs& dirs);

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_FFMPEG_LOCATOR_H_
