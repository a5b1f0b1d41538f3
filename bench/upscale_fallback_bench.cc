// The upscale stage's CPU fallback against ImageMagick, side by side in one run.
//
// Both enlarge the same 1920x1080 JPEG pictures (frames of a real 1080p clip and of FFmpeg's
// test sources, written as the frame writers write them) 2x and 4x with a Lanczos3 filter and
// save them as JPEG at quality 75 with 4:2:0 chroma. The fallback's side is what the stage
// does per picture: decode, enlarge, encode and write. ImageMagick's side is one
// `convert IN -filter Lanczos -resize N% -quality 75 OUT` per picture. Pictures go one at a
// time on both sides; each may use every core inside a picture (swscale slice threads,
// ImageMagick's OpenMP). The best of a few rounds is kept for each, to damp the noise of a
// busy machine; the rounds alternate which side goes first.
//
//   framora_upscale_fallback_bench [--pictures N] [--rounds R]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "output/image_file.h"
#include "output/lanczos_resize.h"
#include "platform/paths.h"
#include "platform/subprocess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using framora::output::ImageKind;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "upscale bench: %s\n", message.c_str());
  std::exit(1);
}

void run_or_die(const fs::path& program, const std::vector<std::string>& args) {
  auto ended = framora::platform::run_and_collect(program, args);
  if (!ended) die(program.string() + ": " + ended.error());
  if (!ended->status.succeeded()) die(program.string() + " failed: " + ended->std_err);
}

// One 1920x1080 frame of `input` (FFmpeg arguments) written as the writers write a picture.
void make_picture(const fs::path& ffmpeg, std::vector<std::string> input, const fs::path& raw,
                  const fs::path& jpeg) {
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y"};
  args.insert(args.end(), input.begin(), input.end());
  args.insert(args.end(), {"-frames:v", "1", "-vf", "scale=1920:1080", "-f", "rawvideo", "-pix_fmt",
                           "rgb24", raw.string()});
  run_or_die(ffmpeg, args);
  std::FILE* file = std::fopen(raw.c_str(), "rb");
  std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 3);
  if (file == nullptr || std::fread(pixels.data(), 1, pixels.size(), file) != pixels.size()) {
    die("cannot read " + raw.string());
  }
  std::fclose(file);
  if (!framora::output::write_image_file(jpeg, ImageKind::kJpeg, pixels, kWidth, kHeight)) {
    die("cannot write " + jpeg.string());
  }
}

std::vector<fs::path> make_pictures(const fs::path& ffmpeg, const fs::path& dir, int count) {
  const fs::path clip = fs::path(FRAMORA_CORPUS_DIR) / "issue-236-split-copy.mkv";
  std::vector<std::vector<std::string>> inputs;
  if (fs::exists(clip)) {
    for (const char* at : {"0.3", "1.2", "1.8"}) inputs.push_back({"-ss", at, "-i", clip});
  }
  inputs.push_back({"-f", "lavfi", "-i", "testsrc2=size=1920x1080"});
  inputs.push_back({"-f", "lavfi", "-i", "mandelbrot=size=1920x1080"});
  inputs.push_back({"-f", "lavfi", "-i", "smptehdbars=size=1920x1080"});
  std::vector<fs::path> pictures;
  for (int i = 0; i < count; ++i) {
    const fs::path jpeg = dir / ("scene_" + std::to_string(i + 1) + ".jpg");
    make_picture(ffmpeg, inputs[i % inputs.size()], dir / "frame.rgb", jpeg);
    pictures.push_back(jpeg);
  }
  return pictures;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fallback's work for every picture, as the stage does it; returns seconds.
double enlarge_with_fallback(const std::vector<fs::path>& pictures, std::uint32_t scale,
                             const fs::path& out) {
  const auto start = Clock::now();
  for (const fs::path& picture : pictures) {
    auto decoded = framora::output::read_image_file(picture);
    if (!decoded) die(decoded.error());
    auto enlarged = framora::output::enlarge_on_cpu(*decoded, scale);
    if (!enlarged) die(enlarged.error());
    if (!framora::output::write_image_file(out / picture.filename(), ImageKind::kJpeg,
                                           enlarged->pixels, enlarged->width, enlarged->height)) {
      die("cannot write the enlarged picture");
    }
  }
  return seconds_since(start);
}

double enlarge_with_imagemagick(const fs::path& convert, const std::vector<fs::path>& pictures,
                                std::uint32_t scale, const fs::path& out) {
  const auto start = Clock::now();
  for (const fs::path& picture : pictures) {
    run_or_die(convert, {picture.string(), "-filter", "Lanczos", "-resize",
                         std::to_string(scale * 100) + "%", "-quality", "75", "-sampling-factor",
                         "4:2:0", (out / picture.filename()).string()});
  }
  return seconds_since(start);
}

void check_size(const fs::path& file, std::uint32_t scale) {
  auto picture = framora::output::read_image_file(file);
  if (!picture || picture->width != kWidth * scale || picture->height != kHeight * scale) {
    die(file.string() + " does not have the enlarged size");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int count = 4;
  int rounds = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--pictures") count = std::atoi(argv[i + 1]);
    if (flag == "--rounds") rounds = std::atoi(argv[i + 1]);
  }
  if (count < 1 || rounds < 1) die("usage: [--pictures N] [--rounds R]");
  const auto ffmpeg = framora::platform::find_in_path("ffmpeg");
  const auto convert = framora::platform::find_in_path("convert");
  if (!ffmpeg || !convert) die("needs ffmpeg and ImageMagick's convert on PATH (scripts/setup)");

  const fs::path dir = fs::temp_directory_path() / "framora-upscale-bench";
  fs::remove_all(dir);
  for (const char* sub : {"in", "fallback", "imagemagick"}) fs::create_directories(dir / sub);
  const auto pictures = make_pictures(*ffmpeg, dir / "in", count);

  std::printf("upscale fallback vs ImageMagick convert: %d pictures of %ux%u JPEG, best of %d\n",
              count, kWidth, kHeight, rounds);
  bool all_met = true;
  for (std::uint32_t scale : {2u, 4u}) {
    double fallback = 1e300;
    double imagemagick = 1e300;
    for (int round = 0; round < rounds; ++round) {
      if (round % 2 == 0) {
        fallback = std::min(fallback, enlarge_with_fallback(pictures, scale, dir / "fallback"));
      }
      imagemagick = std::min(
          imagemagick, enlarge_with_imagemagick(*convert, pictures, scale, dir / "imagemagick"));
      if (round % 2 == 1) {
        fallback = std::min(fallback, enlarge_with_fallback(pictures, scale, dir / "fallback"));
      }
    }
    for (const fs::path& picture : pictures) {
      check_size(dir / "fallback" / picture.filename(), scale);
      check_size(dir / "imagemagick" / picture.filename(), scale);
    }
    const double ratio = imagemagick / fallback;
    all_met = all_met && ratio >= 2.0;
    std::printf(
        "  %ux: fallback %.3f s/picture, ImageMagick %.3f s/picture, ratio %.2fx faster "
        "(target >= 2x)\n",
        scale, fallback / count, imagemagick / count, ratio);
  }
  fs::remove_all(dir);
  std::printf("  %s\n", all_met ? "target met" : "TARGET MISSED");
  return 0;
}
