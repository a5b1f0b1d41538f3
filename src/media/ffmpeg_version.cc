#include "media/ffmpeg_version.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include <fmt/format.h>

#include "media/ffmpeg_commands.h"
#include "platform/subprocess.h"
#include "platform/text.h"

namespace framora::media {

std::string parse_version_report(std::string_view report) {
  constexpr std::string_view kLead = "ffmpeg version ";
  const std::string_view first_line = report.substr(0, report.find('\n'));
  if (!first_line.starts_with(kLead)) return {};
  std::string_view rest = first_line.substr(kLead.size());
  return std::string(rest.substr(0, rest.find(' ')));
}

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

Result<std::string> ffmpeg_version(const std::filesystem::path& ffmpeg) {
  auto ended = platform::run_and_collect(ffmpeg, version_arguments());
  if (!ended) return fail(ended.error());
  if (!ended->status.succeeded()) return fail("ffmpeg -version did not succeed");
  std::string version = parse_version_report(platform::utf8_lossy(ended->std_out));
  if (version.empty()) return fail("ffmpeg -version named no version");
  return version;
}

}  // namespace framora::media
