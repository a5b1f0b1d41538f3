// The folder the page proposes for output before the user chooses one.
#ifndef FRAMORA_SHELL_DEFAULT_OUTPUT_DIR_H_
#define FRAMORA_SHELL_DEFAULT_OUTPUT_DIR_H_

#include <filesystem>
#include <optional>
#include <string>

namespace framora::shell {

// "extracted_frames" inside `videos_dir`, or inside output_base_without_videos() when that is
// unknown. The folder and its parents are created; a failure to create them is ignored and
// the path returned all the same.
std::filesystem::path default_output_dir(const std::optional<std::filesystem::path>& videos_dir,
                                         const std::optional<std::filesystem::path>& home_dir);

// Where "extracted_frames" goes when the user's Videos folder is unknown: on Linux `home_dir`,
// then the temporary folder; on Windows "C:\" (`home_dir` is not used there).
std::filesystem::path output_base_without_videos(
    const std::optional<std::filesystem::path>& home_dir);

// The same for the current user, as text (invalid characters replaced).
std::string default_output_dir_text();

}  // namespace framora::shell

#endif  // FRAMORA_SHELL_DEFAULT_OUTPUT_DIR_H_
