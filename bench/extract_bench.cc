// A whole `framora-cli extract` run against FFmpeg alone, side by side in one run, and the
// run's peak memory for a short and a long video.
//
// Time: on a generated 1920x1080 clip (30 pictures per second, a new scene every five
// seconds, H.264), the baseline is FFmpeg with the frame pipe's own 14 arguments writing
// its raw RGB stream to /dev/null: the decoding that no extraction can avoid. Beside it go
// the frame source reading that stream in this process and doing nothing else (what the
// pipe alone costs), and a complete `framora-cli extract` (probe, reading, detection, JPEG
// writing). Rounds alternate their order; the best of each is kept, to damp the noise of a
// busy machine. Target: extract within 1.15x of FFmpeg alone.
//
// Memory: the peak resident set of the framora-cli process itself (VmHWM, read from /proc
// while it runs, so FFmpeg's own memory is not counted), for a 10 s and a 60 s clip.
// Target: below 8 pictures + 64 MiB, whatever the length.
//
//   framora_extract_bench [--rounds R] [--seconds S]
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

#include "extract/frame_source.h"
#include "media/ffmpeg_commands.h"
#include "platform/paths.h"
#include "platform/subprocess.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr int kSceneSeconds = 5;
constexpr double kMiB = 1024.0 * 1024.0;

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "extract bench: %s\n", message.c_str());
  std::exit(1);
}

fs::path ffmpeg_path() {
  auto found = framora::platform::find_in_path("ffmpeg");
  if (!found) die("ffmpeg not found on PATH");
  return *found;
}

// A clip of `seconds` at 1920x1080, 30 per second: moving and still test sources in turn,
// a cut every five seconds.
fs::path make_clip(const fs::path& dir, int seconds) {
  const fs::path clip = dir / ("scenes_1080p_" + std::to_string(seconds) + "s.mp4");
  if (fs::exists(clip)) return clip;
  fs::create_directories(dir);
  const std::vector<std::string> sources = {
      "testsrc2=size=1920x1080:rate=30",
      "gradients=size=1920x1080:rate=30:speed=0.05",
      "smptehdbars=size=1920x1080:rate=30",
      "life=size=480x270:rate=30:mold=10:life_color=0x40c0ff:death_color=0x102030,"
      "scale=1920:1080:flags=neighbor",
      "rgbtestsrc=size=1920x1080:rate=30",
      "cellauto=size=480x270:rate=30:rule=110,scale=1920:1080:flags=neighbor,"
      "colorchannelmixer=rr=0.8:bb=0.3",
  };
  std::ostringstream graph;
  const int scenes = (seconds + kSceneSeconds - 1) / kSceneSeconds;
  for (int i = 0; i < scenes; ++i) {
    graph << sources[i % sources.size()] << ",trim=duration=" << kSceneSeconds
          << ",setpts=PTS-STARTPTS,format=yuv420p[s" << i << "];";
  }
  for (int i = 0; i < scenes; ++i) graph << "[s" << i << "]";
  graph << "concat=n=" << scenes << ":v=1:a=0,trim=duration=" << seconds << "[v]";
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
  std::size_t peak_bytes = 0;  // Only when asked for.
};

double cpu_seconds_of(const rusage& usage) {
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs a program with its output streams on /dev/null and waits for it. With
// `watch_memory`, reads its peak resident set every few milliseconds until it exits.
Measured run_program(const fs::path& program, const std::vector<std::string>& args,
                     bool watch_memory) {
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
  if (watch_memory) {
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
      measured.peak_bytes = std::max(measured.peak_bytes, peak_resident(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  } else {
    ::wait4(pid, &status, 0, &usage);
  }
  measured.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  measured.cpu_seconds = cpu_seconds_of(usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(program.string() + " failed");
  return measured;
}

// FFmpeg alone: the frame pipe's arguments, the stream going to /dev/null.
Measured time_ffmpeg_alone(const fs::path& clip) {
  return run_program(ffmpeg_path(), framora::media::frame_pipe_arguments(clip.string()), false);
}

// The same stream read by the frame source in this process, every picture and nothing else.
Measured time_reading_only(const fs::path& clip) {
  rusage self_before = {};
  rusage children_before = {};
  ::getrusage(RUSAGE_SELF, &self_before);
  ::getrusage(RUSAGE_CHILDREN, &children_before);
  const auto start = Clock::now();
  {
    auto source =
        framora::extract::FrameSource::open(ffmpeg_path(), clip.string(), kWidth, kHeight, "en");
    if (!source) die(source.error());
    while (source->next_frame()) {
    }
  }  // Reaps FFmpeg, so its time counts among the children.
  Measured measured;
  measured.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  rusage self_after = {};
  rusage children_after = {};
  ::getrusage(RUSAGE_SELF, &self_after);
  ::getrusage(RUSAGE_CHILDREN, &children_after);
  measured.cpu_seconds = cpu_seconds_of(self_after) - cpu_seconds_of(self_before) +
                         cpu_seconds_of(children_after) - cpu_seconds_of(children_before);
  return measured;
}

// The best wall-clock and the best processor time over the rounds, kept apart.
struct Best {
  double seconds = 1e9;
  double cpu_seconds = 1e9;
  void add(const Measured& m) {
    seconds = std::min(seconds, m.seconds);
    cpu_seconds = std::min(cpu_seconds, m.cpu_seconds);
  }
};

Measured run_extract(const fs::path& cli, const fs::path& clip, bool watch_memory) {
  const fs::path out = fs::temp_directory_path() / ("framora-bench-" + std::to_string(::getpid()));
  const Measured measured =
      run_program(cli, {"extract", clip.string(), "-o", out.string()}, watch_memory);
  fs::remove_all(out);
  return measured;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  int seconds = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (flag == "--seconds") seconds = std::atoi(argv[i + 1]);
  }
  if (rounds < 1 || seconds < 30) die("usage: [--rounds R] [--seconds S>=30]");
  const fs::path here = framora::platform::executable_dir().value_or(".");
  const fs::path cli = here.parent_path() / "framora-cli";
  if (!fs::exists(cli)) die("framora-cli not built: " + cli.string());
  const fs::path clips = here / "clips";

  // Time.
  const fs::path clip = make_clip(clips, seconds);
  Best ffmpeg;
  Best reading;
  Best extract;
  for (int round = 0; round < rounds; ++round) {
    const bool ffmpeg_first = round % 2 == 0;
    if (ffmpeg_first) ffmpeg.add(time_ffmpeg_alone(clip));
    extract.add(run_extract(cli, clip, false));
    reading.add(time_reading_only(clip));
    if (!ffmpeg_first) ffmpeg.add(time_ffmpeg_alone(clip));
  }
  const double extract_ratio = extract.seconds / ffmpeg.seconds;
  std::printf("extract vs FFmpeg alone: %ux%u, %d s at 30 fps, a scene every %d s, best of %d\n",
              kWidth, kHeight, seconds, kSceneSeconds, rounds);
  std::printf("                                          wall time         processor time\n");
  const auto row = [&](const char* what, const Best& best) {
    std::printf("  %-38s  %6.2f s  %.3fx  %6.2f s  %.3fx\n", what, best.seconds,
                best.seconds / ffmpeg.seconds, best.cpu_seconds,
                best.cpu_seconds / ffmpeg.cpu_seconds);
  };
  row("FFmpeg alone (frame pipe to /dev/null)", ffmpeg);
  row("frame source reading only", reading);
  row("framora-cli extract", extract);
  std::printf("  extract within 1.15x of FFmpeg alone: %s\n",
              extract_ratio <= 1.15 ? "met" : "MISSED");

  // Memory.
  const double picture_mib = kWidth * kHeight * 3 / kMiB;
  const double limit_mib = 8 * picture_mib + 64;
  std::printf("peak memory of framora-cli extract (limit 8 pictures + 64 MiB = %.1f MiB)\n",
              limit_mib);
  bool memory_met = true;
  for (int length : {10, 60}) {
    const Measured measured = run_extract(cli, make_clip(clips, length), true);
    const double peak_mib = static_cast<double>(measured.peak_bytes) / kMiB;
    memory_met = memory_met && peak_mib < limit_mib;
    std::printf("  %2d s clip  %6.1f MiB  (%.0f%% of the limit)  %s\n", length, peak_mib,
                100.0 * peak_mib / limit_mib, peak_mib < limit_mib ? "met" : "MISSED");
  }
  return extract_ratio <= 1.15 && memory_met ? 0 : 1;
}
