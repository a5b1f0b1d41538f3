// Finding the FFmpeg executable.
#ifndef FRAMORA_MEDIA_FFMPEG_LOCATOR_H_
#define FRAMORA_MEDIA_FFMPEG_LOCATOR_H_

#include <filesystem>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "platform/result.h"

namespace framora::media {

// "ffmpeg-" + the build's target triple, with ".exe" on Windows.
std::string ffmpeg_file_name();

// The system's own FFmpeg, or nothing: on Linux the first executable "ffmpeg" in the folders
// of PATH, as the shell finds commands; on Windows the first line of what the command
// "where ffmpeg", run without a console window, prints when it succeeds (nothing checks it).
std::optional<std::filesystem::path> system_ffmpeg();

// The first of: executable folder / ffmpeg_file_name(); resource folder / ffmpeg_file_name();
// resource folder / "bin" / ffmpeg_file_name() (each if it exists, file or folder; a folder
// of `dirs` that is unknown is skipped); then system_ffmpeg(). Fails with the
// Chinese `ffmpeg_not_found` text.
Result<std::filesystem::path> locate_ffmpeg(const platform::ProgramDirs& dirs);

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_FFMPEG_LOCATOR_H_
