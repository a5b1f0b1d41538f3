// What a missing GPU costs: the real AI upscaler forced onto Mesa's CPU Vulkan driver
// (llvmpipe) against the Lanczos3 fallback, both through the upscale stage, per picture.
//
// For 640x360 and 1920x1080 pictures (frames of FFmpeg's testsrc2, written as JPEG as the
// frame writers write them) and scales 2 and 4, each round runs the stage twice over a folder
// of N pictures: once with FRAMORA_UPSCALER=never (the Lanczos3 fallback, the baseline) and
// once with FRAMORA_UPSCALER=always (the upscaler, whatever device Vulkan offers). Rounds
// alternate which side goes first; the median per-picture time of each side and their ratio
// are printed. Needs `make upscaler`. The upscaler's pictures on a CPU driver are wrong
// (colour blocks); only their cost is measured here.
//
//   framora_upscaler_bench [--pictures N] [--rounds R]   (defaults 1 and 1: on 2 cores one
//   640x360 picture takes minutes on the CPU driver, a 1080p one tens of minutes)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "output/output_folders.h"
#include "output/upscale_stage.h"
#include "output/upscaler_choice.h"
#include "output/vulkan_devices.h"
#include "platform/paths.h"
#include "platform/subprocess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace output = framora::output;

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "upscaler bench: %s\n", message.c_str());
  std::exit(1);
}

// N frames of testsrc2 at `width`x`height`, as JPEG, in `folder`.
void make_pictures(const fs::path& folder, std::uint32_t width, std::uint32_t height, int count) {
  fs::create_directories(folder);
  const auto ffmpeg = framora::platform::find_in_path("ffmpeg");
  if (!ffmpeg) die("no ffmpeg on PATH");
  auto ended = framora::platform::run_and_collect(
      *ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                    ":rate=1",
                "-frames:v", std::to_string(count), "-q:v", "3",
                (folder / "scene_%03d_00-00-00.00.jpg").string()});
  if (!ended || !ended->status.succeeded()) die("ffmpeg could not make the pictures");
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds per picture for one run of the stage over copies of `pictures`, with `mode`.
double stage_seconds(const fs::path& pictures, const fs::path& scratch, std::uint32_t scale,
                     const char* mode, const framora::platform::ProgramDirs& dirs, int count) {
  fs::remove_all(scratch);
  output::OutputFolders folders;
  folders.final_dir = scratch;
  folders.raw_dir = scratch / ".temp_raw_1x";
  fs::create_directories(*folders.raw_dir);
  for (const auto& entry : fs::directory_iterator(pictures)) {
    fs::copy_file(entry.path(), *folders.raw_dir / entry.path().filename());
  }
  ::setenv(output::kUpscalerVariable, mode, 1);
  const auto started = Clock::now();
  (void)output::run_upscale_stage(folders, scale, "jpg", dirs);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (fs::exists(*folders.raw_dir)) die(std::string("the stage left pictures behind (") + mode + ")");
  return seconds / count;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 1;
  int rounds = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--pictures") count = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  spdlog::set_level(spdlog::level::err);  // The stage's records would drown the table.
  const auto here = framora::platform::executable_dir();
  if (!here) die("cannot find this program's folder");
  const fs::path build = here->parent_path();
  const framora::platform::ProgramDirs dirs{build, build / "resources"};
  if (!fs::exists(build / "realesrgan-ncnn-vulkan")) die("no upscaler in the build: make upscaler");
  std::printf("Vulkan devices:");
  for (const auto& device : output::list_vulkan_devices().devices) {
    std::printf(" %s (%s);", device.name.c_str(), std::string(output::type_name(device.type)).c_str());
  }
  std::printf("\n%d pictures per run, %d rounds, medians per picture\n\n", count, rounds);
  std::printf("| pictures | scale | Lanczos3 fallback | upscaler on the CPU driver | ratio |\n");
  std::printf("|---|---|---|---|---|\n");

  const fs::path work = build / "bench" / "upscaler";
  const struct {
    std::uint32_t width, height;
  } sizes[] = {{640, 360}, {1920, 1080}};
  for (const auto& size : sizes) {
    const fs::path pictures = work / (std::to_string(size.width) + "x" + std::to_string(size.height));
    fs::remove_all(pictures);
    make_pictures(pictures, size.width, size.height, count);
    for (std::uint32_t scale : {2u, 4u}) {
      std::vector<double> lanczos, upscaler;
      for (int round = 0; round < rounds; ++round) {
        const bool lanczos_first = round % 2 == 0;
        for (int side = 0; side < 2; ++side) {
          const bool is_lanczos = (side == 0) == lanczos_first;
          const double seconds = stage_seconds(pictures, work / "out", scale,
                                               is_lanczos ? "never" : "always", dirs, count);
          (is_lanczos ? lanczos : upscaler).push_back(seconds);
        }
      }
      const double l = median(lanczos), u = median(upscaler);
      std::printf("| %ux%u | %ux | %.3f s | %.2f s | %.0fx |\n", size.width, size.height, scale, l,
                  u, u / l);
      std::fflush(stdout);
    }
  }
  fs::remove_all(work);
  return 0;
}
