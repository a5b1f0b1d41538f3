// media::libav_versions, apart from ffmpeg_version.cc: only a build with the in-process engine
// links FFmpeg's decoding libraries (extract/built_engines.h).
#include "media/ffmpeg_version.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include <fmt/format.h>

namespace framora::media {

namespace {

// "NAME MAJOR.MINOR.MICRO" of a library's runtime version, with the major it was built with
// when that differs.
std::string library_version(std::string_view name, unsigned runtime, unsigned built_major) {
  std::string text = fmt::format("{} {}.{}.{}", name, AV_VERSION_MAJOR(runtime),
                                 AV_VERSION_MINOR(runtime), AV_VERSION_MICRO(runtime));
  if (AV_VERSION_MAJOR(runtime) != built_major)
    text += fmt::format(" (built with {})", built_major);
  return text;
}

}  // namespace

std::string libav_versions() {
  return fmt::format("{}, {}, {}, {}, {}",
                     library_version("libavcodec", avcodec_version(), LIBAVCODEC_VERSION_MAJOR),
                     library_version("libavformat", avformat_version(), LIBAVFORMAT_VERSION_MAJOR),
                     library_version("libavfilter", avfilter_version(), LIBAVFILTER_VERSION_MAJOR),
                     library_version("libavutil", avutil_version(), LIBAVUTIL_VERSION_MAJOR),
                     library_version("libswscale", swscale_version(), LIBSWSCALE_VERSION_MAJOR));
}

}  // namespace framora::media
