#include "media/video_probe.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "media/ffmpeg_commands.h"
#include "messages/message_catalogue.h"
#include "platform/subprocess.h"
#include "platform/text.h"

namespace framora::media {

namespace {

constexpr std::uint32_t kMinSide = 11;
constexpr std::uint32_t kMaxSide = 9999;

// A whole decimal floating-point number, or nothing (no trimming, no trailing text).
std::optional<double> parse_double(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Rule a: "Duration: 00:01:23.45, start: ..." gives 83.45; "N/A" gives nothing.
std::optional<double> duration_of(std::string_view line) {
  constexpr std::string_view kKey = "Duration:";
  const std::size_t at = line.find(kKey);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + kKey.size());
  rest = rest.substr(0, rest.find(kKey));
  rest = platform::trim(rest);
  rest = rest.substr(0, rest.find(','));
  const auto parts = split(rest, ':');
  if (parts.size() != 3) return std::nullopt;
  const auto part = [](std::string_view text) { return parse_double(text).value_or(0.0); };
  return part(parts[0]) * 3600.0 + part(parts[1]) * 60.0 + part(parts[2]);
}

// Whether a non-ASCII code point is a number character (decimal digits of other scripts,
// superscripts, fractions, Roman and circled numerals, CJK zero).
bool is_other_number(char32_t cp) {
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x00B2, 0x00B3}, {0x00B9, 0x00B9}, {0x00BC, 0x00BE}, {0x0660, 0x0669}, {0x06F0, 0x06F9},
      {0x07C0, 0x07C9}, {0x0966, 0x096F}, {0x09E6, 0x09EF}, {0x0A66, 0x0A6F}, {0x0AE6, 0x0AEF},
      {0x0B66, 0x0B6F}, {0x0BE6, 0x0BF2}, {0x0C66, 0x0C6F}, {0x0CE6, 0x0CEF}, {0x0D66, 0x0D6F},
      {0x0E50, 0x0E59}, {0x0ED0, 0x0ED9}, {0x0F20, 0x0F33}, {0x1040, 0x1049}, {0x17E0, 0x17E9},
      {0x1810, 0x1819}, {0x2070, 0x2070}, {0x2074, 0x2079}, {0x2080, 0x2089}, {0x2150, 0x2189},
      {0x2460, 0x249B}, {0x24EA, 0x24FF}, {0x2776, 0x2793}, {0x3007, 0x3007}, {0x3021, 0x3029},
      {0x3038, 0x303A}, {0x3192, 0x3195}, {0x3220, 0x3229}, {0x3248, 0x324F}, {0x3251, 0x325F},
      {0x3280, 0x3289}, {0x32B1, 0x32BF}, {0xFF10, 0xFF19}};
  for (const auto& [low, high] : kRanges) {
    if (cp >= low && cp <= high) return true;
  }
  return false;
}

// One side of a size token: its number characters read as a decimal u32, or 0 when there
// are none, when one of them is not an ASCII digit, or when the value overflows.
std::uint32_t side_value(std::string_view part) {
  std::string digits;
  bool foreign_number = false;
  for (std::size_t i = 0; i < part.size();) {
    const platform::CodePoint next = platform::next_code_point(part.substr(i));
    const char32_t cp = next.value;
    if (cp >= '0' && cp <= '9') {
      digits += static_cast<char>(cp);
    } else if (cp >= 0x80 && is_other_number(cp)) {
      foreign_number = true;
    }
    i += next.length;
  }
  if (digits.empty() || foreign_number) return 0;
  std::uint32_t value = 0;
  auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || ptr != digits.data() + digits.size()) return 0;
  return value;
}

// Rule b: the last token of the line shaped like WIDTHxHEIGHT with both sides in range.
std::optional<std::pair<std::uint32_t, std::uint32_t>> size_of(std::string_view line) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> found;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    const bool boundary = i == line.size() || line[i] == ' ' || line[i] == '(' || line[i] == ')' ||
                          line[i] == ',' || line[i] == '[';
    if (!boundary) continue;
    const std::string_view token = platform::trim(line.substr(start, i - start));
    start = i + 1;
    const std::size_t x = token.find('x');
    if (token.empty() || x == std::string_view::npos) continue;
    const std::uint32_t width = side_value(token.substr(0, x));
    const std::uint32_t height = side_value(token.substr(x + 1));
    if (width >= kMinSide && width <= kMaxSide && height >= kMinSide && height <= kMaxSide) {
      found = std::make_pair(width, height);
    }
  }
  return found;
}

// Rule c: the number just before " fps".
std::optional<double> rate_of(std::string_view line) {
  const std::size_t at = line.find(" fps");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view before = line.substr(0, at);
  const std::size_t space = before.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  return parse_double(platform::trim(before.substr(space)));
}

// A display rotation in degrees, from "displaymatrix: rotation of -90.00 degrees" (side
// data) or "rotate          : 90" (older stream metadata).
std::optional<double> rotation_of(std::string_view line) {
  const std::string_view trimmed = platform::trim(line);
  constexpr std::string_view kMatrix = "displaymatrix: rotation of ";
  if (const std::size_t at = trimmed.find(kMatrix); at != std::string_view::npos) {
    std::string_view rest = trimmed.substr(at + kMatrix.size());
    return parse_double(rest.substr(0, rest.find(' ')));
  }
  if (trimmed.starts_with("rotate")) {
    std::string_view rest = trimmed.substr(6);
    rest = platform::trim(rest);
    if (!rest.starts_with(':')) return std::nullopt;
    return parse_double(platform::trim(rest.substr(1)));
  }
  return std::nullopt;
}

bool is_quarter_turn(double degrees) {
  const double turned = std::fmod(std::fabs(std::round(degrees)), 180.0);
  return turned == 90.0;
}

std::uint64_t saturating_frame_count(double fps, double duration) {
  const double product = fps * duration;
  if (!(product > 0.0)) return 0;  // Negative or NaN.
  if (product >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(product);
}

}  // namespace

std::string video_name(std::string_view path) {
  // Trailing separators do not count: "/videos/clip/" names "clip".
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A drive root ("C:") or a path ending in a separator has no file name; so do "." and "..".
  if (file.empty() || file == "." || file == ".." || file == "/" || file == "\\" ||
      (slash == std::string_view::npos && file.size() == 2 && file[1] == ':')) {
    return "unknown";
  }
  if (!platform::is_valid_utf8(file)) return "unknown";
  const std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  return std::string(file);
}

Result<VideoInfo> parse_probe_report(std::string_view report, const std::string& video_path) {
  VideoInfo info;
  info.path = video_path;
  bool size_found = false;
  bool in_sized_stream = false;  // Between the stream line that gave the size and the next.
  std::optional<double> rotation;
  for (std::string_view line : split(report, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto duration = duration_of(line)) info.duration = *duration;
    if (!size_found) {
      if (auto size = size_of(line)) {
        info.width = size->first;
        info.height = size->second;
        size_found = true;
        in_sized_stream = true;
      }
    } else if (in_sized_stream) {
      if (line.find("Stream #") != std::string_view::npos) {
        in_sized_stream = false;
      } else if (auto degrees = rotation_of(line)) {
        rotation = degrees;
      }
    }
    if (auto rate = rate_of(line)) info.fps = *rate;
  }
  if (!size_found || info.width == 0 || info.height == 0) {
    return fail(messages::translate(messages::kParseVideoFailed, "zh"));
  }
  // FFmpeg turns the pictures upright before they reach the pipe, so a quarter turn swaps
  // the sides of what the run reads and writes.
  if (rotation && is_quarter_turn(*rotation)) std::swap(info.width, info.height);
  info.frame_count = saturating_frame_count(info.fps, info.duration);
  info.name = video_name(video_path);
  return info;
}

Result<VideoInfo> probe_video(const std::filesystem::path& ffmpeg, const std::string& video_path,
                              const platform::StopRequest& stop) {
  auto output = platform::run_and_collect(ffmpeg, probe_arguments(video_path), stop);
  if (!output.ok()) {
    return fail(messages::translate(messages::kFfmpegRunFailed, "zh") + ": " + output.error());
  }
  if (output->status.kind == platform::ExitStatus::Kind::kStopped) {
    return fail(messages::translate(messages::kFfmpegRunFailed, "zh"));
  }
  return parse_probe_report(platform::utf8_lossy(output->std_err), video_path);
}

}  // namespace framora::media
