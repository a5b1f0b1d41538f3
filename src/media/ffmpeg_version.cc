/*
 * Runs ffmpeg -version and takes the version token from the first line of its report.
 */
#include "media/ffmpeg_version.h"

#include "media/ffmpeg_commands.h"
#include "platform/subprocess.h"
#include "platform/text.h"

namespace framora::media {

std::string parse_version_report(std::string_view report) {
  constexpr std::string_view kLead = "ffmpeg version ";
  const std::string_view first_line = report.substr(0, report.find('\n'));
  // Any other first line, an empty report among them, gives an empty string, which ffmpeg_version
  // treats as failure.
  if (!first_line.starts_with(kLead)) return {};
  std::string_view rest = first_line.substr(kLead.size());
  return std::string(rest.substr(0, rest.find(' ')));
}

Result<std::string> ffmpeg_version(const std::filesystem::path& ffmpeg) {
  auto ended = platform::run_and_collect(ffmpeg, version_arguments());
  if (!ended) return fail(ended.error());
  if (!ended->status.succeeded()) return fail("ffmpeg -version did not succeed");
  // Standard output is decoded lossily to UTF-8 before parsing.
  std::string version = parse_version_report(platform::utf8_lossy(ended->std_out));
  if (version.empty()) return fail("ffmpeg -version named no version");
  return version;
}

}  // namespace framora::media
