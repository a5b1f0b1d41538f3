// The probe's reading of FFmpeg's report (media::parse_probe_report): any bytes as the report,
// both as FFmpeg wrote them and as the probe hands them on (invalid UTF-8 replaced).
#include <cstdint>
#include <string>

#include "check.h"
#include "media/video_probe.h"
#include "platform/text.h"

namespace {

using framora::fuzz::check;

void parse(std::string_view report) {
  const auto info = framora::media::parse_probe_report(report, "/videos/clip.mp4");
  if (!info.ok()) return;
  check(info->width >= 11 && info->width <= 9999, "width within 11 to 9999");
  check(info->height >= 11 && info->height <= 9999, "height within 11 to 9999");
  check(info->name == "clip", "name from the path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = framora::fuzz::text_of(data, size);
  parse(bytes);
  parse(framora::platform::utf8_lossy(bytes));
  return 0;
}
