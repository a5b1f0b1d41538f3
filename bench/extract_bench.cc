// Whole `framora-cli extract` runs on both frame engines against FFmpeg alone writing the
// raw frame pipe, side by side in one run, with each engine's peak memory.
//
// On generated H.264 clips (a new scene every five seconds, moving and still test sources
// in turn) at 1920x1080 for 30 s at 30 and at 60 pictures per second and for 120 s at 30, and
// at 1280x720 for 30 s at 30, five commands run in rotating order for R rounds:
//   - FFmpeg with the frame pipe's own 14 arguments writing its raw RGB stream to
//     /dev/null: the pipe floor (1.00x);
//   - FFmpeg decoding every picture and nothing else, `ffmpeg -i V -f null -`: the limit of
//     every tool that decodes the whole stream;
//   - the FFmpeg one-liner a user would reach for instead:
//     ffmpeg -i V -vf "select='gt(scene,0.35)'" -vsync vfr out%03d.jpg
//   - `framora-cli extract --engine pipe` (the FFmpeg child and its pipe);
//   - `framora-cli extract --engine inprocess` (the default: decoding in the process).
// Each round's wall times are taken as ratios to that round's floor, and the median ratio
// over the rounds is reported, so a busy machine moves both sides together. Processor time
// (user + system, children included) is shown beside it.
//
// Memory: the peak resident set (VmHWM) of each framora-cli process itself, read from
// /proc every 2 ms while it runs (children such as FFmpeg are not counted), the largest
// over the rounds. Limit: 8 pictures + 64 MiB of the clip's size, whatever the length.
//
// Targets: the in-process engine at or below 0.80x the floor at 30 pictures per second and
// 0.60x at 60, below FFmpeg decoding every picture, never above 1.00x (exit status 1), and
// within the memory limit (exit status 1).
//
// The machine's load average (one minute) is read before and after each clip and printed
// beside its figures; figures taken at a load above the number of cores are marked as such,
// since other work then moves them more than the sides differ.
//
//   framora_extract_bench [--rounds R] [--only TEXT]...   (TEXT: part of a clip's label)
//
// Clips are cached in the build tree (bench/clips) and made again when missing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "media/ffmpeg_commands.h"
#include "platform/paths.h"
#include "platform/subprocess.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSceneSeconds = 5;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kCeiling = 1.00;  // In-process engine against the floor: never above.

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "extract bench: %s\n", message.c_str());
  std::exit(1);
}

fs::path ffmpeg_path() {
  static const fs::path path = [] {
    auto found = framora::platform::find_in_path("ffmpeg");
    if (!found) die("ffmpeg not found on PATH");
    return *found;
  }();
  return path;
}

struct ClipSpec {
  int width;
  int height;
  int seconds;
  int rate;    // Pictures per second.
  double aim;  // Of the in-process engine against the floor.
  std::string label() const {
    return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(rate) +
           " per second, " + std::to_string(seconds) + " s";
  }
};

// The one-minute load average of the machine.
double load_average() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// A clip of `shape`: moving and still test sources in turn, a cut every five seconds.
fs::path make_clip(const fs::path& dir, const ClipSpec& shape) {
  const std::string rate = ":rate=" + std::to_string(shape.rate);
  const fs::path clip = dir / ("scenes_" + std::to_string(shape.height) + "p" +
                               std::to_string(shape.rate) + "_" + std::to_string(shape.seconds) +
                               "s.mp4");
  if (fs::exists(clip)) return clip;
  fs::create_directories(dir);
  const std::string size = std::to_string(shape.width) + "x" + std::to_string(shape.height);
  const std::string quarter =
      std::to_string(shape.width / 4) + "x" + std::to_string(shape.height / 4);
  const std::string enlarge =
      "scale=" + std::to_string(shape.width) + ":" + std::to_string(shape.height) + ":flags=neighbor";
  const std::vector<std::string> sources = {
      "testsrc2=size=" + size + rate,
      "gradients=size=" + size + rate + ":speed=0.05",
      "smptehdbars=size=" + size + rate,
      "life=size=" + quarter + rate + ":mold=10:life_color=0x40c0ff:death_color=0x102030," +
          enlarge,
      "rgbtestsrc=size=" + size + rate,
      "cellauto=size=" + quarter + rate + ":rule=110," + enlarge +
          ",colorchannelmixer=rr=0.8:bb=0.3",
  };
  std::ostringstream graph;
  const int scenes = (shape.seconds + kSceneSeconds - 1) / kSceneSeconds;
  for (int i = 0; i < scenes; ++i) {
    graph << sources[i % sources.size()] << ",trim=duration=" << kSceneSeconds
          << ",setpts=PTS-STARTPTS,format=yuv420p[s" << i << "];";
  }
  for (int i = 0; i < scenes; ++i) graph << "[s" << i << "]";
  graph << "concat=n=" << scenes << ":v=1:a=0,trim=duration=" << shape.seconds << "[v]";
  const fs::path partial = dir / "partial.mp4";
  std::printf("making %s ...\n", clip.filename().c_str());
  std::fflush(stdout);
  auto made = framora::platform::run_and_collect(
      ffmpeg_path(), {"-hide_banner", "-loglevel", "error", "-y", "-filter_complex", graph.str(),
                      "-map", "[v]", "-c:v", "libx264", "-preset", "veryfast", "-crf", "23",
                      "-pix_fmt", "yuv420p", partial.string()});
  if (!made || !made->status.succeeded()) die("cannot make the clip");
  fs::rename(partial, clip);
  return clip;
}

// The peak resident set of a process in bytes (VmHWM), or 0 once it has exited.
std::size_t peak_resident(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

struct Measured {
  double seconds = 0;          // Wall-clock time.
  double cpu_seconds = 0;      // User + system time of the process and its children.
  std::size_t peak_bytes = 0;  // Of the process itself.
};

double cpu_seconds_of(const rusage& usage) {
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs a program with its output streams on /dev/null, reading its peak resident set
// every 2 ms until it exits.
Measured run_program(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> full = {program.string()};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : full) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Measured measured;
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    die("cannot start " + program.string());
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage = {};
  while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
    measured.peak_bytes = std::max(measured.peak_bytes, peak_resident(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  measured.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  measured.cpu_seconds = cpu_seconds_of(usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(program.string() + " failed");
  return measured;
}

// One command of the comparison.
struct Side {
  Side(const char* side_name, bool is_framora) : name(side_name), framora(is_framora) {}
  const char* name;
  bool framora;  // A framora-cli run: its memory is reported.
  std::vector<double> ratios;
  std::vector<double> seconds;
  std::vector<double> cpu_ratios;
  std::size_t peak_bytes = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Outcome {
  double in_process_ratio = 0;
  bool memory_met = true;
};

Outcome compare(const fs::path& cli, const fs::path& clip, const ClipSpec& shape, int rounds) {
  const fs::path scratch =
      fs::temp_directory_path() / ("framora-bench-" + std::to_string(::getpid()));
  const auto run_side = [&](int side) {
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    Measured measured;
    switch (side) {
      case 0:
        measured = run_program(ffmpeg_path(), framora::media::frame_pipe_arguments(clip.string()));
        break;
      case 1:
        measured = run_program(ffmpeg_path(), {"-i", clip.string(), "-f", "null", "-"});
        break;
      case 2:
        measured =
            run_program(ffmpeg_path(), {"-i", clip.string(), "-vf", "select='gt(scene,0.35)'",
                                        "-vsync", "vfr", (scratch / "out%03d.jpg").string()});
        break;
      default:
        measured = run_program(cli, {"extract", clip.string(), "-o", scratch.string(), "--engine",
                                     side == 3 ? "pipe" : "inprocess"});
    }
    fs::remove_all(scratch);
    return measured;
  };

  std::vector<Side> sides = {{"FFmpeg alone, the frame pipe to /dev/null", false},
                             {"FFmpeg decoding every picture, -f null", false},
                             {"FFmpeg select one-liner to JPEG", false},
                             {"framora-cli extract --engine pipe", true},
                             {"framora-cli extract --engine inprocess", true}};
  const double load_before = load_average();
  for (int round = 0; round < rounds; ++round) {
    std::vector<Measured> measured(sides.size());
    for (std::size_t i = 0; i < sides.size(); ++i) {
      const std::size_t side = (i + round) % sides.size();  // Rotating order.
      measured[side] = run_side(static_cast<int>(side));
    }
    for (std::size_t side = 0; side < sides.size(); ++side) {
      sides[side].seconds.push_back(measured[side].seconds);
      sides[side].ratios.push_back(measured[side].seconds / measured[0].seconds);
      sides[side].cpu_ratios.push_back(measured[side].cpu_seconds / measured[0].cpu_seconds);
      sides[side].peak_bytes = std::max(sides[side].peak_bytes, measured[side].peak_bytes);
    }
  }

  const double load_after = load_average();
  const double cores = static_cast<double>(std::max(1u, std::thread::hardware_concurrency()));

  const double picture_mib = shape.width * shape.height * 3 / kMiB;
  const double limit_mib = 8 * picture_mib + 64;
  std::printf("%s, a scene every %d s, median of %d rounds (memory limit %.1f MiB)\n",
              shape.label().c_str(), kSceneSeconds, rounds, limit_mib);
  std::printf("  load average %.2f before, %.2f after, %.0f cores%s\n", load_before, load_after,
              cores,
              std::max(load_before, load_after) > cores
                  ? ": ABOVE the cores, these figures are not a result"
                  : "");
  std::printf("  %-42s  %9s  %7s  %9s  %s\n", "", "wall", "ratio", "processor", "peak memory");
  Outcome outcome;
  for (const Side& side : sides) {
    std::printf("  %-42s  %7.2f s  %.3fx  %8.3fx", side.name, median(side.seconds),
                median(side.ratios), median(side.cpu_ratios));
    if (side.framora) {
      const double peak_mib = static_cast<double>(side.peak_bytes) / kMiB;
      const bool met = peak_mib < limit_mib;
      outcome.memory_met = outcome.memory_met && met;
      std::printf("  %6.1f MiB %s", peak_mib, met ? "" : "MISSED");
    }
    std::printf("\n");
  }
  outcome.in_process_ratio = median(sides[4].ratios);
  const double decode_all_ratio = median(sides[1].ratios);
  std::printf(
      "  in-process engine at or below %.2fx: %s; below decoding every picture: %s; never above "
      "%.2fx: %s\n",
      shape.aim, outcome.in_process_ratio <= shape.aim ? "met" : "MISSED",
      outcome.in_process_ratio < decode_all_ratio ? "met" : "MISSED", kCeiling,
      outcome.in_process_ratio <= kCeiling ? "met" : "MISSED");
  std::fflush(stdout);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  std::vector<std::string> only;  // Runs only the clips whose label holds one of these.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--only") only.emplace_back(argv[i + 1]);
  }
  if (rounds < 1) die("usage: [--rounds R] [--only TEXT OF A CLIP'S LABEL]");
  const fs::path here = framora::platform::executable_dir().value_or(".");
  const fs::path cli = here.parent_path() / "framora-cli";
  if (!fs::exists(cli)) die("framora-cli not built: " + cli.string());
  const fs::path clips = here / "clips";

  bool ceiling_met = true;
  bool memory_met = true;
  for (const ClipSpec& shape : {ClipSpec{1920, 1080, 30, 30, 0.80}, ClipSpec{1920, 1080, 30, 60, 0.60},
                                ClipSpec{1920, 1080, 120, 30, 0.80},
                                ClipSpec{1280, 720, 30, 30, 0.80}}) {
    const auto named = [&](const std::string& text) { return shape.label().find(text) != std::string::npos; };
    if (!only.empty() && std::none_of(only.begin(), only.end(), named)) continue;
    const Outcome outcome = compare(cli, make_clip(clips, shape), shape, rounds);
    ceiling_met = ceiling_met && outcome.in_process_ratio <= kCeiling;
    memory_met = memory_met && outcome.memory_met;
  }
  return ceiling_met && memory_met ? 0 : 1;
}
