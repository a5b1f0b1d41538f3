/*
 * Prints what the probe reads from one video, either as labelled text lines or as indented JSON.
 * add_probe_command stores the parsed path and flag in a shared ProbeOptions, which its callback
 * passes to run_probe. run_probe locates FFmpeg from the program's directories, probes the file,
 * and maps either failure to exit status 1 with the error text on standard error.
 */
#include "cli/probe_command.h"

#include <iostream>
#include <memory>

#include <fmt/format.h>

#include "media/ffmpeg_locator.h"
#include "media/video_probe.h"
#include "shell/json_codec.h"

namespace framora::cli {

namespace {

struct ProbeOptions {
  std::string video;
  bool json = false;
};

int run_probe(const ProbeOptions& options) {
  auto ffmpeg = media::locate_ffmpeg(platform::ProgramDirs::of_this_process());
  if (!ffmpeg.ok()) {
    std::cerr << ffmpeg.error() << '\n';
    return 1;
  }
  auto info = media::probe_video(*ffmpeg, options.video);
  if (!info.ok()) {
    std::cerr << info.error() << '\n';
    return 1;
  }
  if (options.json) {
    // The second argument indents the JSON by 2. The text form below prints the duration with two
    // decimals.
    std::cout << json_text(shell::to_json(*info), 2) << '\n';
    return 0;
  }
  std::cout << fmt::format(
      "name:        {}\npath:        {}\nsize:        {}x{}\nfps:         {}\n"
      "duration:    {:.2f} s\nframe_count: {}\n",
      info->name, info->path, info->width, info->height, info->fps, info->duration,
      info->frame_count);
  return 0;
}

}  // namespace

void add_probe_command(CLI::App& app, int* exit_status) {
  auto options = std::make_shared<ProbeOptions>();
  CLI::App* probe = app.add_subcommand("probe", "Show a video's size, rate and length");
  probe->add_option("video", options->video, "Video file")->required();
  probe->add_flag("--json", options->json, "Print the video information as JSON");
  probe->callback([options, exit_status] { *exit_status = run_probe(*options); });
}

}  // namespace framora::cli
