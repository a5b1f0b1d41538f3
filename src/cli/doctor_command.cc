/*
 * Implements the doctor sub-command. run_doctor looks up the program's folders once, then prints
 * one aligned line per finding to standard output, in a fixed order. Helpers turn each finding
 * into text. The upscaler check serves both the upscaler line and the enlargement line, which also
 * reuses the Vulkan listing made once for the device lines. The exit status depends only on
 * whether FFmpeg was located.
 */
#include "cli/doctor_command.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "extract/built_engines.h"
#include "media/ffmpeg_locator.h"
#include "media/ffmpeg_version.h"
#include "output/upscale_stage.h"
#include "output/upscaler_choice.h"
#include "output/vulkan_devices.h"
#include "platform/paths.h"
#include "platform/version.h"

namespace framora::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCpuFallback = "the CPU fallback will be used";

void print_line(std::string_view name, std::string_view value) {
  // The name and its colon are padded to 18 characters, e.g. "ffmpeg:" plus 11 spaces, so every
  // value starts in the same column.
  std::cout << fmt::format("{:<18}{}\n", fmt::format("{}:", name), value);
}

std::string ffmpeg_line(const Result<fs::path>& ffmpeg) {
  // A located FFmpeg whose version cannot be read still shows its path, with the version's error
  // in the parentheses.
  if (!ffmpeg.ok()) return "not found: " + ffmpeg.error();
  auto version = media::ffmpeg_version(*ffmpeg);
  return fmt::format("{} ({})", platform::path_to_text(*ffmpeg),
                     version.ok() ? "version " + *version : version.error());
}

bool upscaler_installed(const platform::ProgramDirs& dirs) {
  const auto path = output::upscaler_path(dirs);
  // Needs both a known path and an executable file there; a path to nothing runnable counts as not
  // installed.
  return path && platform::is_executable_file(*path);
}

std::string upscaler_line(const platform::ProgramDirs& dirs) {
  if (!upscaler_installed(dirs)) return fmt::format("not found: {}", kCpuFallback);
  return platform::path_to_text(*output::upscaler_path(dirs));
}

std::string models_line(const platform::ProgramDirs& dirs) {
  const auto models = output::upscaler_models_dir(dirs);
  if (!models) return fmt::format("unknown without a resource folder: {}", kCpuFallback);
  std::error_code error;
  fs::directory_iterator it(*models, error);
  if (error) return fmt::format("{} (missing)", platform::path_to_text(*models));
  std::size_t files = 0;
  // The error_code overloads never throw; a failure while stepping or checking an entry ends the
  // count with what was counted so far.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error)) ++files;
    if (error) break;
  }
  return fmt::format("{} ({} {})", platform::path_to_text(*models), files,
                     files == 1 ? "file" : "files");
}

// One line per Vulkan device, or one saying why there is none.
void print_vulkan_lines(const output::VulkanDevices& found) {
  // A missing loader, a listing error and an empty list each print one reason line; the device
  // loop below then prints nothing for an empty list.
  if (!found.loader_found) {
    print_line("vulkan", fmt::format("no loader ({}); install the graphics card's Vulkan "
                                     "driver and the Vulkan loader (on Debian: libvulkan1)",
                                     found.error));
  } else if (!found.error.empty()) {
    print_line("vulkan", found.error);
  } else if (found.devices.empty()) {
    print_line("vulkan", "no device");
  }
  for (const output::VulkanDevice& device : found.devices) {
    print_line("vulkan device", fmt::format("{} ({})", device.name, output::type_name(device.type)));
  }
}

// Which way a 2x-4x run will enlarge.
std::string enlarge_line(const platform::ProgramDirs& dirs, const output::VulkanDevices& found) {
  if (!upscaler_installed(dirs)) return fmt::format("no upscaler: {}", kCpuFallback);
  // The environment's setting gives the mode; choose_upscaler weighs it against the devices
  // already listed.
  const auto mode = output::upscaler_mode_from(std::getenv(output::kUpscalerVariable));
  const output::UpscalerChoice choice = output::choose_upscaler(mode, found);
  // Only automatic mode is worded as GPU or no GPU; a forced mode reports upscaler or CPU with
  // choose_upscaler's reason.
  if (mode == output::UpscalerMode::kAuto) {
    return choice.use_upscaler ? "GPU: " + choice.reason : fmt::format("no GPU: {}", kCpuFallback);
  }
  return fmt::format("{}: {}", choice.use_upscaler ? "upscaler" : "CPU", choice.reason);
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
  // Chosen at compile time by kInProcessEngineBuilt, so a build without that engine reports the
  // pipe engine instead of library versions.
  if constexpr (extract::kInProcessEngineBuilt) {
    print_line("ffmpeg libraries", media::libav_versions());
  } else {
    print_line("ffmpeg libraries", "none in this build: the ffmpeg program decodes (pipe engine)");
  }
  print_line("upscaler", upscaler_line(dirs));
  print_line("upscaler models", models_line(dirs));
  const output::VulkanDevices vulkan = output::list_vulkan_devices();
  print_vulkan_lines(vulkan);
  print_line("2x-4x", enlarge_line(dirs, vulkan));
  return ffmpeg.ok() ? 0 : 1;
}

}  // namespace

void add_doctor_command(CLI::App& app, int* exit_status) {
  CLI::App* doctor = app.add_subcommand(
      "doctor", "Show what this installation finds: FFmpeg, the upscaler, the resource folder");
  // The callback runs only when doctor was given on the command line; it stores its status, which
  // run_cli returns.
  doctor->callback([exit_status] { *exit_status = run_doctor(); });
}

}  // namespace framora::cli
