// Which FFmpeg a program runs, for reports such as `framora-cli doctor`: the executable's
// version, and the libraries' that the in-process decoder runs with.
#ifndef FRAMORA_MEDIA_FFMPEG_VERSION_H_
#define FRAMORA_MEDIA_FFMPEG_VERSION_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace framora::media {

// Runs `ffmpeg -version` and returns the version it names ("5.1.6-0+deb12u1"). Fails with
// the system's message when FFmpeg cannot start, or with a short text when it does not exit
// 0 or names no version. Blocks the calling thread.
Result<std::string> ffmpeg_version(const std::filesystem::path& ffmpeg);

// The FFmpeg libraries this process runs with, as they report themselves (a build with the
// in-process engine only, extract/built_engines.h): "libavcodec
// 59.37.100, libavformat 59.27.100, libavfilter 8.44.100, libavutil 57.28.100, libswscale
// 6.7.100". A library whose major version differs from the one this program was built with
// says so: "libavcodec 60.3.100 (built with 59)". The release they must come from is named in
// frame_decoder.h.
std::string libav_versions();

// The version in the first line of a version report ("ffmpeg version X ..."), or the empty
// text when the report has no such line.
std::string parse_version_report(std::string_view report);

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_FFMPEG_VERSION_H_
