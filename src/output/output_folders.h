// A run's output folders and the names of its pictures.
#ifndef FRAMORA_OUTPUT_OUTPUT_FOLDERS_H_
#define FRAMORA_OUTPUT_OUTPUT_FOLDERS_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace framora::output {

// The name of the temporary folder that holds pictures at their own size before enlarging.
inline constexpr std::string_view kRawDirName = ".temp_raw_1x";

// The folders of one run. Created at the start of the run, before FFmpeg starts.
struct OutputFolders {
  std::filesystem::path final_dir;               // outputBaseDir / video name.
  std::optional<std::filesystem::path> raw_dir;  // final_dir / ".temp_raw_1x", scale > 1 only.

  // Where the writers put pictures: raw_dir when present, else final_dir.
  const std::filesystem::path& write_dir() const { return raw_dir ? *raw_dir : final_dir; }

  // Creates final_dir and, when `scale_factor` > 1, raw_dir, with all missing parents; an
  // existing folder is reused. Errors, in `language` ("zh" or "en"): the `create_dir_failed`
  // or `create_temp_dir_failed` text, ": " and the system's message.
  static Result<OutputFolders> prepare(const std::filesystem::path& output_base_dir,
                                       std::string_view video_name, std::uint32_t scale_factor,
                                       std::string_view language);
};

// "scene_001_00-00-00.07.jpg": index padded to 3 digits (wider when needed), hours, minutes,
// seconds with two decimals, then "." and `extension`. `timestamp` is in seconds.
std::string scene_file_name(std::uint32_t scene_index, double timestamp,
                            std::string_view extension);

}  // namespace framora::output

#endif  // FRAMORA_OUTPUT_OUTPUT_FOLDERS_H_
