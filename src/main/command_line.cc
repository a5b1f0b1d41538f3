/*
 * Parses the command line with CLI11 into either a CommandLine to start with or an exit status to
 * end with. It accepts one optional positional video and a hidden --automation flag. A named video
 * is made absolute against the working folder and normalised lexically.
 */
#include "main/command_line.h"

#include <filesystem>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "media/video_files.h"
#include "platform/version.h"

namespace framora::main {

ParsedCommandLine parse_command_line(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err) {
  CLI::App app{
      "Framora: one picture per scene of a video, optionally enlarged 2x to 4x. "
      "Opens the window; a VIDEO named here is opened in it as if chosen there.",
      "framora"};
  app.set_version_flag("--version", "framora " + std::string(kVersion));
  CommandLine line;
  std::string video;
  app.add_option(
      "video", video,
      fmt::format("A video file to open ({})", fmt::join(media::kVideoExtensions, ", ")));
  // For automated tests only; not shown in --help.
  app.add_flag("--automation", line.automation)->group("");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11's exit prints help or version on `out` and errors on `err`, and returns 0 for help and
    // version; every other status is folded into 2.
    const int status = app.exit(error, out, err);
    return status == 0 ? 0 : 2;
  }
  if (!video.empty()) {
    std::error_code no_folder;
    // If the working folder can't be read, the video's text is kept as given. Otherwise
    // lexically_normal turns "clips/../b.mkv" into the working folder plus "/b.mkv" without
    // touching the disk.
    std::filesystem::path absolute = std::filesystem::absolute(video, no_folder);
    line.launch_path =
        (no_folder ? std::filesystem::path(video) : absolute.lexically_normal()).string();
  }
  return line;
}

}  // namespace framora::main
