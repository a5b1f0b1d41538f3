/*
 * Words durations as clock times and scene counts as "N scene(s)".
 */
#include "cli/run_texts.h"

#include <fmt/format.h>

namespace framora::cli {

std::string clock_text(double seconds) {
  // The negated comparison also catches NaN; anything above 359999 seconds gives "--".
  if (!(seconds >= 0.0) || seconds > 359999.0) return "--";
  // Rounds half up: 59.6 becomes 60, which prints "1:00".
  const auto whole = static_cast<long>(seconds + 0.5);
  if (whole >= 3600) {
    return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
  }
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

std::string scenes_text(std::uint64_t count) {
  return fmt::format("{} {}", count, count == 1 ? "scene" : "scenes");
}

}  // namespace framora::cli
