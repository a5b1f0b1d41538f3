/*
 * Creates a run's output folders and builds the names of scene pictures. prepare makes final_dir
 * first and raw_dir only for a scale above 1, returning the first failure as translated text with
 * the system's message; scene_file_name splits a timestamp in seconds into hours, minutes and
 * seconds.
 */
#include "output/output_folders.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "messages/message_catalogue.h"
#include "platform/paths.h"

namespace framora::output {

namespace fs = std::filesystem;

namespace {

// Creates `dir` with its missing parents; an existing folder is fine.
Result<void> create_folder(const fs::path& dir, std::string_view message_key,
                           std::string_view language) {
  std::error_code error;
  // The is_directory check that follows reports an existing path that is not a folder as
  // not_a_directory, even when creation reported nothing.
  fs::create_directories(dir, error);
  if (!error && !fs::is_directory(dir, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    // Gives for example "Failed to create output directory: Not a directory".
    return fail(messages::translate(message_key, language) + ": " + error.message());
  }
  return {};
}

// A count of hours or minutes: clamped to the 32-bit range, truncated toward zero.
std::uint32_t whole_units(double value) {
  // Negative values become 0 and fractions are dropped, so 1.99 hours gives 1.
  return static_cast<std::uint32_t>(std::clamp(value, 0.0, 4294967295.0));
}

}  // namespace

Result<OutputFolders> OutputFolders::prepare(const fs::path& output_base_dir,
                                             std::string_view video_name,
                                             std::uint32_t scale_factor,
                                             std::string_view language) {
  OutputFolders folders;
  folders.final_dir = output_base_dir / platform::path_from_text(video_name);
  if (auto made = create_folder(folders.final_dir, messages::kCreateDirFailed, language); !made) {
    return fail(made.error());
  }
  // Scales 0 and 1 both make no raw_dir, so write_dir() is final_dir for them.
  if (scale_factor > 1) {
    folders.raw_dir = folders.final_dir / kRawDirName;
    if (auto made = create_folder(*folders.raw_dir, messages::kCreateTempDirFailed, language);
        !made) {
      return fail(made.error());
    }
  }
  return folders;
}

std::string scene_file_name(std::uint32_t scene_index, double timestamp,
                            std::string_view extension) {
  // Frame 1133 at 15 fps is 75.53 s: 0 hours, fmod gives 75.53 so 1 minute, fmod by 60 gives 15.53
  // seconds.
  const std::uint32_t hours = whole_units(timestamp / 3600.0);
  const std::uint32_t minutes = whole_units(std::fmod(timestamp, 3600.0) / 60.0);
  const double seconds = std::fmod(timestamp, 60.0);
  // {:03} pads to at least three digits (1 → "001", 1000 stays "1000"); {:05.2f} gives 0.07 as
  // "00.07".
  return fmt::format("scene_{:03}_{:02}-{:02}-{:05.2f}.{}", scene_index, hours, minutes, seconds,
                     extension);
}

}  // namespace framora::output
