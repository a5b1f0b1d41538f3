// Hostile and odd inputs, one table run through `framora-cli extract` and through the command
// surface: each gives the catalogue's error or finishes with whole pictures of the right size,
// and none crashes, hangs or holds more than eight pictures and 64 MiB at once.
#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "extract/extraction_job.h"
#include "media/video_probe.h"
#include "messages/message_catalogue.h"
#include "output/image_file.h"
#include "shell/command_handler.h"
#include "testing/fault_support.h"
#include "testing/test_support.h"

namespace framora {
namespace {

namespace fs = std::filesystem;

constexpr long long kMiB = 1024 * 1024;

// Under AddressSanitizer a program's memory holds the sanitizer's own shadow and quarantine,
// so the memory bound says nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif

// What one input should give.
struct Expected {
  std::string error;         // The whole error text; empty when the run succeeds.
  std::uint32_t scenes = 0;  // Pictures of a run that succeeds.
  std::uint32_t width = 0;   // Their size.
  std::uint32_t height = 0;
  bool needs_cancel = false;  // The run waits until cancelled, then succeeds with nothing.
};

// How one run ended.
struct Outcome {
  bool crashed = false;      // Ended by a signal it did not ask for.
  std::string error;         // Its error text, if it failed.
  std::uint32_t scenes = 0;  // Pictures it reported.
  long long peak_bytes = 0;  // The most memory it held at once, beyond where it started.
};

// One input: its name and how to make it in `dir`; answers the path to pass.
struct Input {
  std::string name;
  std::function<fs::path(const fs::path& dir)> make;
  Expected expected;
};

// --- Making inputs. ---

// A solid-colour clip made by FFmpeg with `encode` options, at `rate` for `seconds`.
fs::path clip(const fs::path& path, const std::string& source,
              const std::vector<std::string>& encode = {"-c:v", "libx264", "-pix_fmt", "yuv420p"}) {
  std::vector<std::string> args = {"-f", "lavfi", "-i", source};
  args.insert(args.end(), encode.begin(), encode.end());
  args.push_back(path.string());
  testing::run_ffmpeg(args);
  return path;
}

fs::path red_clip(const fs::path& path) { return clip(path, "color=red:s=64x48:r=15:d=1"); }

// Overwrites the 32-bit big-endian field `offset` bytes after the first `tag` in `path`.
void patch_after(const fs::path& path, const std::string& tag, std::size_t offset,
                 std::uint32_t value) {
  std::string bytes = testing::read_file(path);
  const std::size_t at = bytes.find(tag);
  ASSERT_NE(at, std::string::npos) << tag;
  for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>(value >> (24 - 8 * i));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

const std::string kNoSize = messages::translate(messages::kParseVideoFailed, "zh");

std::vector<Input> inputs() {
  const Expected one_red{"", 1, 64, 48};
  return {
      {"an empty file",
       [](const fs::path& d) {
         std::ofstream(d / "empty.mp4");
         return d / "empty.mp4";
       },
       {kNoSize}},
      {"a directory",
       [](const fs::path& d) {
         fs::create_directory(d / "folder.mp4");
         return d / "folder.mp4";
       },
       {kNoSize}},
      {"a FIFO that never writes",
       [](const fs::path& d) {
         ::mkfifo((d / "fifo.mp4").c_str(), 0600);
         return d / "fifo.mp4";
       },
       {"", 0, 0, 0, true}},
      {"/dev/zero", [](const fs::path&) { return fs::path("/dev/zero"); }, {kNoSize}},
      {"a name with a newline", [](const fs::path& d) { return red_clip(d / "new\nline.mp4"); },
       one_red},
      {"a name with quotes", [](const fs::path& d) { return red_clip(d / "it's \"quoted\".mp4"); },
       one_red},
      {"a name with %", [](const fs::path& d) { return red_clip(d / "100%d %s%n.mp4"); }, one_red},
      {"a name with a leading dash", [](const fs::path& d) { return red_clip(d / "-i.mp4"); },
       one_red},
      {"a 255-byte name",
       [](const fs::path& d) { return red_clip(d / (std::string(251, 'n') + ".mp4")); }, one_red},
      {"a name that is not UTF-8",
       [](const fs::path& d) {
         const fs::path plain = red_clip(d / "plain.mp4");
         fs::rename(plain, d / "bad\xff\xfe.mp4");
         return d / "bad\xff\xfe.mp4";
       },
       one_red},
      {"a path through a symbolic link loop",
       [](const fs::path& d) {
         fs::create_symlink("loop", d / "loop");
         return d / "loop" / "clip.mp4";
       },
       {kNoSize}},
      {"one frame only",
       [](const fs::path& d) {
         return clip(d / "one.mp4", "color=red:s=64x48:r=15:d=1",
                     {"-frames:v", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
       },
       one_red},
      // Both sides below the probe's smallest, 11: the catalogue's error.
      {"1x1",
       [](const fs::path& d) {
         return clip(d / "dot.mkv", "color=red:s=16x16:r=15:d=1,scale=1:1,format=rgb24",
                     {"-c:v", "png"});
       },
       {kNoSize}},
      {"641x361",
       [](const fs::path& d) {
         return clip(d / "odd.mp4", "color=red:s=640x360:r=15:d=1,scale=641:361",
                     {"-c:v", "libx264", "-pix_fmt", "yuv444p"});
       },
       {"", 1, 641, 361}},
      {"10-bit 4:4:4",
       [](const fs::path& d) {
         return clip(d / "deep.mp4", "color=red:s=64x48:r=15:d=1",
                     {"-c:v", "libx264", "-pix_fmt", "yuv444p10le"});
       },
       one_red},
      {"alpha",
       [](const fs::path& d) {
         return clip(d / "alpha.mov", "color=red@0.5:s=64x48:r=15:d=1,format=rgba",
                     {"-c:v", "png"});
       },
       one_red},
      {"1000 pictures a second",
       [](const fs::path& d) { return clip(d / "fast.mp4", "color=red:s=64x48:r=1000:d=1"); },
       one_red},
      {"a header that says three days",
       [](const fs::path& d) {
         const fs::path path = red_clip(d / "days.mp4");
         patch_after(path, "mvhd", 20, 1000 * 3 * 86400);  // Duration, at timescale 1000.
         return path;
       },
       one_red},
      {"a header that says 30000x30000",
       [](const fs::path& d) {
         const fs::path path =
             clip(d / "huge.y4m", "color=red:s=16x16:r=15:d=1", {"-pix_fmt", "yuv420p"});
         std::string bytes = testing::read_file(path);
         bytes.replace(bytes.find("W16 H16"), 7, "W30000 H30000");
         std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
         return path;
       },
       {kNoSize}},
      {"a stream that changes size",
       [](const fs::path& d) {
         const fs::path big = clip(d / "big.h264", "color=red:s=64x48:r=15:d=2",
                                   {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "h264"});
         const fs::path small = clip(d / "small.h264", "color=blue:s=32x24:r=15:d=2",
                                     {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "h264"});
         std::ofstream(d / "sizes.h264", std::ios::binary)
             << testing::read_file(big) << testing::read_file(small);
         return d / "sizes.h264";
       },
       {"", 2, 64, 48}},
  };
}

// --- Running through framora-cli. ---

// Peak memory of a process (VmHWM), in bytes, or 0.
long long peak_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}

// Runs framora-cli with `args` under ptrace so that its peak memory can be read as it exits;
// `meanwhile` runs on the calling thread while it goes. Its output goes to files in `dir`.
Outcome run_cli(const std::vector<std::string>& args, const fs::path& dir,
                const std::function<void(pid_t)>& meanwhile) {
  std::vector<std::string> full = {(testing::build_dir() / "framora-cli").string()};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : full) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The leak checker stops the program with ptrace when it exits, which a traced program
  // cannot do; the other end-to-end tests check the same program for leaks.
  std::string no_leak_check = "ASAN_OPTIONS=detect_leaks=0";
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with("ASAN_OPTIONS=")) envp.push_back(*variable);
  }
  envp.push_back(no_leak_check.data());
  envp.push_back(nullptr);
  const int out = ::open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  // The tracer must be the thread that waits, so the child is started and watched there.
  std::promise<pid_t> started;
  Outcome outcome;
  int status = 0;
  std::thread tracer([&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(null, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
      ::raise(SIGSTOP);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::waitpid(pid, &status, 0);  // Its own SIGSTOP.
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC);
    ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    started.set_value(pid);
    for (;;) {
      ::waitpid(pid, &status, 0);
      if (WIFEXITED(status) || WIFSIGNALED(status)) break;
      const int event = status >> 16;
      if (event == PTRACE_EVENT_EXIT) outcome.peak_bytes = peak_of(pid);
      const int signal = event == 0 && WSTOPSIG(status) != SIGTRAP ? WSTOPSIG(status) : 0;
      ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
  });
  const pid_t pid = started.get_future().get();
  // A run that hangs is ended, and fails the test below.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    if (!testing::wait_until([&] { return done.load(); }, std::chrono::seconds(60))) {
      ::kill(pid, SIGKILL);
    }
  });
  if (meanwhile) meanwhile(pid);
  tracer.join();
  done = true;
  watchdog.join();
  for (const int fd : {out, err, null}) ::close(fd);

  outcome.crashed = WIFSIGNALED(status);
  const std::string std_out = testing::read_file(dir / "stdout");
  const std::string std_err = testing::read_file(dir / "stderr");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
    // The run's error is "VIDEO: ERROR" before the summary, the last line; log records come
    // before it. VIDEO, the last argument, may itself hold a line break.
    const std::string text = std_err.substr(0, std_err.rfind('\n', std_err.size() - 2) + 1);
    const std::string video = args.back() + ": ";
    const std::size_t at = text.rfind(video);
    outcome.error = at == std::string::npos ? text : text.substr(at + video.size());
    if (outcome.error.ends_with('\n')) outcome.error.pop_back();
  } else if (!std_out.empty()) {
    outcome.scenes = nlohmann::json::parse(std_out)["total_scenes"];
  }
  EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) <= 1 || WEXITSTATUS(status) == 130))
      << "status " << status << "\n"
      << std_err;
  return outcome;
}

// --- Running through the command surface, in this process. ---

class NoEvents final : public shell::EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

long long status_field(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key)) return std::stoll(line.substr(key.size())) * 1024;
  }
  return 0;
}

Outcome run_surface(const Json& args, bool needs_cancel) {
  shell::CommandHandler handler(std::make_shared<NoEvents>());
  std::ofstream("/proc/self/clear_refs") << "5";  // The peak starts again from here.
  const long long resident = status_field("VmRSS:");
  std::promise<shell::CommandOutcome> done;
  handler.call("extract_keyframes", args,
               [&done](shell::CommandOutcome outcome) { done.set_value(std::move(outcome)); });
  auto reply = done.get_future();
  if (needs_cancel) {
    EXPECT_TRUE(
        testing::wait_until([] { return !testing::children_named(::getpid(), "ffmpeg").empty(); }));
    handler.call("cancel_extraction", Json::object(), [](shell::CommandOutcome) {});
  }
  EXPECT_EQ(reply.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "hangs";
  const shell::CommandOutcome outcome = reply.get();
  Outcome result;
  result.peak_bytes = status_field("VmHWM:") - resident;
  if (outcome.kind == shell::CommandOutcome::Kind::kAnswer) {
    result.scenes = outcome.answer["total_scenes"];
  } else {
    result.error = outcome.error;
  }
  return result;
}

// Checks the pictures of a run in `final_dir` against `expected`.
void expect_pictures(const fs::path& final_dir, const Expected& expected) {
  std::uint32_t count = 0;
  if (fs::exists(final_dir)) {
    for (const auto& entry : fs::directory_iterator(final_dir)) {
      // framora-cli's mark of a finished folder, the one file that is no picture.
      if (entry.path().filename() == ".framora-complete.json") continue;
      auto picture = output::read_image_file(entry.path());
      ASSERT_TRUE(picture.ok()) << entry.path() << ": " << picture.error();
      EXPECT_EQ(picture->width, expected.width);
      EXPECT_EQ(picture->height, expected.height);
      ++count;
    }
  }
  EXPECT_EQ(count, expected.scenes);
}

TEST(HostileInputTest, EachGivesTheCataloguesErrorOrWholePictures) {
  testing::TempDir dir;
  const std::vector<Input> table = inputs();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Input& input = table[i];
    SCOPED_TRACE(input.name);
    const fs::path made_in = dir / ("in-" + std::to_string(i));
    fs::create_directories(made_in);
    const fs::path video = input.make(made_in);
    const Expected& expected = input.expected;
    const long long picture_bytes = 3LL * expected.width * expected.height;
    const long long bound = 8 * picture_bytes + 64 * kMiB;

    for (const bool through_cli : {true, false}) {
      SCOPED_TRACE(through_cli ? "framora-cli extract" : "extract_keyframes");
      const fs::path out = made_in / (through_cli ? "cli" : "surface");
      fs::create_directories(out);
      Outcome outcome;
      if (through_cli) {
        // Run from the input's folder with its relative name, as a user in a shell would:
        // a leading dash must reach FFmpeg as a file name.
        const std::string name = video.is_absolute() && video.parent_path() != made_in
                                     ? video.string()
                                     : video.filename().string();
        ASSERT_EQ(::chdir(made_in.c_str()), 0);
        outcome = run_cli({"extract", "-o", out.string(), "--json", "--lang", "en", "--", name},
                          out, [&](pid_t pid) {
                            if (!expected.needs_cancel) return;
                            EXPECT_TRUE(testing::wait_until(
                                [&] { return !testing::children_named(pid, "ffmpeg").empty(); }));
                            ::kill(pid, SIGINT);
                          });
        ASSERT_EQ(::chdir(testing::build_dir().c_str()), 0);
      } else {
        Json args = {{"videoPath", video.string()},
                     {"outputBaseDir", out.string()},
                     {"sceneThreshold", 0.35},
                     {"minSceneFrames", 15},
                     {"scaleFactor", 1},
                     {"imageFormat", "jpg"},
                     {"lang", "en"}};
        outcome = run_surface(args, expected.needs_cancel);
      }
      EXPECT_FALSE(outcome.crashed);
      // To framora-cli a folder is a library of videos, and this one has none.
      std::error_code not_a_folder;
      const bool library = through_cli && fs::is_directory(video, not_a_folder);
      EXPECT_EQ(outcome.error, library ? "no videos in this folder (looked for mp4, avi, mov, mkv)"
                                       : expected.error);
      EXPECT_EQ(outcome.scenes, expected.scenes);
      if (kMemoryMeasurable) {
        EXPECT_LE(outcome.peak_bytes, bound) << "peak " << outcome.peak_bytes / kMiB << " MiB";
      }
      expect_pictures(out / media::video_name(video.string()), expected);
    }
  }
  EXPECT_TRUE(testing::ProcessCensus::now().children.empty());
}

}  // namespace
}  // namespace framora
