// A stand-in for the GPU upscaler realesrgan-ncnn-vulkan, which cannot run on the test
// machines. It accepts exactly the upscaler's command line
//
//   -i IN -o OUT -s SCALE -t 128 -n MODEL -m MODELS -f FORMAT
//
// and honours its contract: exit code 0 only when every picture of IN has its enlarged
// counterpart in OUT (same base name, extension FORMAT). It writes the arguments it received,
// one a line, to "<its own path>.args" for the tests to check. What it does is fixed when it
// is built (STANDIN_BEHAVIOUR):
//   "enlarges"        enlarges every picture with Lanczos3 and exits 0 (a picture it cannot
//                     read is reported on standard error and left out, as the real one does);
//   "fails"           writes a message to standard error and exits 1;
//   "writes_nothing"  exits 0 without writing anything;
//   "crashes"         writes one wrong counterpart, then dies from SIGKILL;
//   "hangs"           writes one counterpart but for its last two bytes (a picture that a
//                     lenient decoder still reads), starts a helper process of its own,
//                     writes both process ids to "<its own path>.pids", and then waits, as
//                     the helper does, until it is killed.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "output/image_codec.h"
#include "output/image_file.h"
#include "output/lanczos_resize.h"

namespace {

namespace fs = std::filesystem;
using framora::output::ImageKind;

struct CommandLine {
  fs::path input;
  fs::path output;
  std::uint32_t scale = 0;
  std::string format;
};

// The arguments as the upscaler takes them, in the order the program passes them.
bool parse(const std::vector<std::string>& args, CommandLine* line) {
  static const char* const kFlags[] = {"-i", "-o", "-s", "-t", "-n", "-m", "-f"};
  if (args.size() != 14) return false;
  for (std::size_t i = 0; i < 7; ++i) {
    if (args[2 * i] != kFlags[i] || args[2 * i + 1].empty()) return false;
  }
  line->input = args[1];
  line->output = args[3];
  line->scale = static_cast<std::uint32_t>(std::stoul(args[5]));
  line->format = args[13];
  return args[7] == "128" && fs::is_directory(args[11]) && line->scale >= 2;
}

std::set<fs::path> pictures_in(const fs::path& dir) {
  std::set<fs::path> pictures;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) pictures.insert(entry.path());
  }
  return pictures;
}

fs::path counterpart(const fs::path& picture, const CommandLine& line) {
  fs::path target = line.output / picture.filename();
  return target.replace_extension(line.format);
}

int enlarge_all(const CommandLine& line) {
  for (const fs::path& picture : pictures_in(line.input)) {
    auto decoded = framora::output::read_image_file(picture);
    if (!decoded) {
      std::cerr << "decode image " << picture << " failed\n";
      continue;
    }
    auto enlarged = framora::output::enlarge_on_cpu(*decoded, line.scale);
    if (!enlarged) return 1;
    auto written = framora::output::write_image_file(
        counterpart(picture, line), framora::output::image_kind(line.format), enlarged->pixels,
        enlarged->width, enlarged->height);
    if (!written) {
      std::cerr << "encode image failed: " << written.error() << "\n";
      return 1;
    }
  }
  return 0;
}

// A GPU driver that stops answering just before the end of a picture.
int hang(const CommandLine& line, const std::string& self) {
  const auto pictures = pictures_in(line.input);
  if (!pictures.empty()) {
    auto decoded = framora::output::read_image_file(*pictures.begin());
    auto enlarged = decoded ? framora::output::enlarge_on_cpu(*decoded, line.scale) : decoded;
    auto bytes = enlarged ? framora::output::encode_image(framora::output::image_kind(line.format),
                                                          enlarged->pixels, enlarged->width,
                                                          enlarged->height)
                          : framora::Result<std::vector<std::uint8_t>>(framora::fail("none"));
    if (bytes) {
      std::ofstream(counterpart(*pictures.begin(), line), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes->data()),
                 static_cast<std::streamsize>(bytes->size() - 2));
    }
  }
  const pid_t helper = ::fork();
  if (helper == 0) {
    for (;;) ::pause();
  }
  {
    std::ofstream record(self + ".pids.tmp");
    record << ::getpid() << ' ' << helper << '\n';
  }
  fs::rename(self + ".pids.tmp", self + ".pids");
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  {
    std::ofstream record{std::string(argv[0]) + ".args"};
    for (const auto& arg : args) record << arg << '\n';
  }
  CommandLine line;
  if (!parse(args, &line)) {
    std::cerr << "Usage: realesrgan-ncnn-vulkan -i infile -o outfile [options]...\n";
    return 255;
  }

  const std::string behaviour = STANDIN_BEHAVIOUR;
  if (behaviour == "enlarges") return enlarge_all(line);
  if (behaviour == "fails") {
    std::cerr << "[0 llvmpipe]  queueC=0[1]\nvkCreateInstance failed -9\n";
    return 1;
  }
  if (behaviour == "crashes") {
    const auto pictures = pictures_in(line.input);
    if (!pictures.empty()) {
      // A counterpart at the wrong size, as a process killed half way might leave.
      auto decoded = framora::output::read_image_file(*pictures.begin());
      if (decoded) {
        (void)framora::output::write_image_file(counterpart(*pictures.begin(), line),
                                                framora::output::image_kind(line.format),
                                                decoded->pixels, decoded->width, decoded->height);
      }
    }
    std::cerr << "Segmentation fault in vkQueueSubmit" << std::endl;
    std::raise(SIGKILL);
  }
  if (behaviour == "hangs") return hang(line, argv[0]);
  return 0;  // "writes_nothing"
}
