#include "cli/doctor_command.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <unistd.h>

#include "media/ffmpeg_locator.h"
#include "media/ffmpeg_version.h"
#include "output/upscale_stage.h"
#include "platform/paths.h"
#include "platform/version.h"

namespace framora::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCpuFallback = "the CPU fallback will be used";

void print_line(std::string_view name, std::string_view value) {
  std::cout << fmt::format("{:<18}{}\n", fmt::format("{}:", name), value);
}

std::string ffmpeg_line(const Result<fs::path>& ffmpeg) {
  if (!ffmpeg.ok()) return "not found: " + ffmpeg.error();
  auto version = media::ffmpeg_version(*ffmpeg);
  return fmt::format("{} ({})", platform::path_to_text(*ffmpeg),
                     version.ok() ? "version " + *version : version.error());
}

std::string upscaler_line(const platform::ProgramDirs& dirs) {
  const auto path = output::upscaler_path(dirs);
  std::error_code error;
  if (!path || !fs::is_regular_file(*path, error) || ::access(path->c_str(), X_OK) != 0) {
    return fmt::format("not found: {}", kCpuFallback);
  }
  return platform::path_to_text(*path);
}

std::string models_line(const platform::ProgramDirs& dirs) {
  const auto models = output::upscaler_models_dir(dirs);
  if (!models) return fmt::format("unknown without a resource folder: {}", kCpuFallback);
  std::error_code error;
  fs::directory_iterator it(*models, error);
  if (error) return fmt::format("{} (missing)", platform::path_to_text(*models));
  std::size_t files = 0;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error)) ++files;
    if (error) break;
  }
  return fmt::format("{} ({} {})", platform::path_to_text(*models), files,
                     files == 1 ? "file" : "files");
}

int run_doctor() {
  const platform::ProgramDirs dirs = platform::ProgramDirs::of_this_process();
  print_line("version", kVersion);
  print_line("program folder",
             dirs.executable_dir ? platform::path_to_text(*dirs.executable_dir) : "unknown");
  print_line("resource folder", dirs.resource_dir
                                    ? platform::path_to_text(*dirs.resource_dir)
                                    : "not found (share/framora beside the program's folder, or "
                                      "resources inside it)");
  const auto ffmpeg = media::locate_ffmpeg(dirs);
  print_line("ffmpeg", ffmpeg_line(ffmpeg));
  print_line("ffmpeg libraries", media::libav_versions());
  print_line("upscaler", upscaler_line(dirs));
  print_line("upscaler models", models_line(dirs));
  return ffmpeg.ok() ? 0 : 1;
}

}  // namespace

void add_doctor_command(CLI::App& app, int* exit_status) {
  CLI::App* doctor = app.add_subcommand(
      "doctor", "Show what this installation finds: FFmpeg, the upscaler, the resource folder");
  doctor->callback([exit_status] { *exit_status = run_doctor(); });
}

}  // namespace framora::cli
