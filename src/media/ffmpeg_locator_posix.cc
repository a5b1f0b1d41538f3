/*
 * On POSIX, the system's FFmpeg is whatever platform::find_in_path returns for "ffmpeg".
 */
#include "media/ffmpeg_locator.h"

#include "platform/paths.h"

namespace framora::media {

std::optional<std::filesystem::path> system_ffmpeg() { return platform::find_in_path("ffmpeg"); }

}  // namespace framora::media
