// `framora-cli extract` over a library of videos: folders, --jobs, --skip-done, --csv, the
// summary, Ctrl-C with several runs at once, and what a terminal shows. The real program and
// the real FFmpeg on tiny clips the tests make.
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/test_support.h"

namespace framora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::run_cli;

// Every "{lib}" and "{out}" of `text` replaced.
std::string fill(std::string text, const fs::path& lib, const fs::path& out) {
  // Keys are handled in turn, "{lib}" first. Resuming the search after the inserted text keeps a
  // value that itself contains a key from being replaced again or looping forever.
  for (const auto& [key, value] : {std::pair{std::string("{lib}"), lib.string()},
                                   std::pair{std::string("{out}"), out.string()}}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      text.replace(at, key.size(), value);
      at += value.size();
    }
  }
  return text;
}

// Every line, an empty one included, must be a JSON object with a string "video_name". Anything
// else throws and fails the test.
std::vector<std::string> names_in_json_lines(const std::string& text) {
  std::vector<std::string> names;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    names.push_back(nlohmann::json::parse(line)["video_name"]);
  }
  return names;
}

// lib/a.mp4 (2 scenes), lib/sub/b.MKV (1), lib/sub/broken.avi (not a video), lib/sub/x, y.mov
// (2) and lib/notes.txt. In path order: a, b, broken, "x, y".
class Library {
 public:
  // At the 15 pictures a second that make_colour_clip() uses, 30 pictures last two seconds. So
  // a.mp4's second scene starts at picture 31, listed in kCsvResults at 2.067 (31/15). broken.avi
  // has a video extension and is tried but fails; notes.txt is never counted in the summary.
  Library() {
    fs::create_directories(lib() / "sub");
    testing::make_colour_clip(lib(), "a.mp4", {{"red", 30}, {"blue", 30}}, 32, 24);
    testing::make_colour_clip(lib() / "sub", "b.MKV", {{"green", 30}}, 32, 24);
    testing::make_colour_clip(lib() / "sub", "x, y.mov", {{"blue", 30}, {"red", 30}}, 32, 24);
    std::ofstream(lib() / "sub" / "broken.avi") << "not a video";
    std::ofstream(lib() / "notes.txt") << "not a video either";
  }
  fs::path lib() const { return tmp_ / "lib"; }
  // Output folders sit beside the library, never inside it, so a run's pictures are not scanned as
  // part of the library.
  fs::path out(const std::string& name) const { return tmp_ / name; }

 private:
  testing::TempDir tmp_;
};

// One line per video that succeeded, in path order. b uses the singular "scene", and the broken
// video gets no line. The "sub/" folder is mirrored under the output folder.
constexpr const char* kTextResults =
    "a: 2 scenes saved in {out}/a\n"
    "b: 1 scene saved in {out}/sub/b\n"
    "x, y: 2 scenes saved in {out}/sub/x, y\n";
// Fields with a comma are quoted. Frame numbers start at 1, and picture names carry the time
// rounded to hundredths: 2.067 becomes 00-00-02.07.
constexpr const char* kCsvResults =
    "video,scene,frame,time,file\n"
    "{lib}/a.mp4,1,1,0.067,{out}/a/scene_001_00-00-00.07.jpg\n"
    "{lib}/a.mp4,2,31,2.067,{out}/a/scene_002_00-00-02.07.jpg\n"
    "{lib}/sub/b.MKV,1,1,0.067,{out}/sub/b/scene_001_00-00-00.07.jpg\n"
    "\"{lib}/sub/x, y.mov\",1,1,0.067,\"{out}/sub/x, y/scene_001_00-00-00.07.jpg\"\n"
    "\"{lib}/sub/x, y.mov\",2,31,2.067,\"{out}/sub/x, y/scene_002_00-00-02.07.jpg\"\n";

TEST(LibraryCliTest, FoldersInPathOrderWhateverTheJobs) {
  Library library;
  const struct {
    const char* name;
    std::vector<std::string> options;
    const char* results;  // nullptr: JSON lines, checked by their names.
  } cases[] = {
      {"one at a time", {}, kTextResults},
      {"three at once", {"--jobs", "3"}, kTextResults},
      {"json, two at once", {"--json", "-j", "2"}, nullptr},
      {"csv", {"--csv", "--jobs", "2"}, kCsvResults},
  };
  // Each case writes to its own output folder, so one case's pictures cannot affect another's
  // result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = library.out(c.name);
    std::vector<std::string> args = {"extract", library.lib().string(), "-o", out.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto ended = run_cli(args);
    // The exit status is 1 whenever any video fails, even though the other three succeed.
    EXPECT_EQ(ended.status.value, 1) << "the broken video fails";
    if (c.results != nullptr) {
      EXPECT_EQ(ended.std_out, fill(c.results, library.lib(), out));
    } else {
      EXPECT_THAT(names_in_json_lines(ended.std_out), ::testing::ElementsAre("a", "b", "x, y"));
    }
    EXPECT_THAT(ended.std_err, HasSubstr(fill("{lib}/sub/broken.avi: ", library.lib(), out)));
    // 5 scenes is 2 from a, 1 from b and 2 from "x, y". notes.txt appears in neither count.
    EXPECT_THAT(ended.std_err, HasSubstr("3 videos done, 0 skipped, 1 failed | 5 scenes saved"));
    EXPECT_TRUE(fs::is_regular_file(out / "sub" / "x, y" / "scene_002_00-00-02.07.jpg"));
  }
}

// clip.mkv and clip.mp4 would both write to out/clip. Only clip.mkv, first in path order, runs;
// clip.mp4 is refused and counted as failed.
TEST(LibraryCliTest, VideosThatWouldShareAFolderRunOnce) {
  testing::TempDir tmp;
  testing::make_colour_clip(tmp.path(), "clip.mkv", {{"red", 15}}, 32, 24);
  testing::make_colour_clip(tmp.path(), "clip.mp4", {{"blue", 15}}, 32, 24);
  const auto ended = run_cli({"extract", tmp.path().string(), "-o", (tmp / "out").string()});
  EXPECT_EQ(ended.status.value, 1);
  EXPECT_EQ(ended.std_out, "clip: 1 scene saved in " + (tmp / "out" / "clip").string() + "\n");
  EXPECT_THAT(ended.std_err, HasSubstr((tmp / "clip.mp4").string() +
                                       ": not run: its pictures "
                                       "would go to " +
                                       (tmp / "out" / "clip").string()));
  EXPECT_THAT(ended.std_err, HasSubstr("1 video done, 0 skipped, 1 failed"));
}

TEST(LibraryCliTest, SkipDoneSkipsOnlyCompleteSetsWithTheSameSettings) {
  Library library;
  const fs::path out = library.out("out");
  const auto extract = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {"extract", library.lib().string(), "-o", out.string(),
                                     "--json"};
    args.insert(args.end(), options.begin(), options.end());
    return run_cli(args);
  };
  // The first run writes the complete sets that the later steps test against. The broken video
  // fails every time, which is why each step still reports 1 failed.
  const auto first = extract({});
  ASSERT_EQ(first.status.value, 1) << first.std_err;
  const fs::path picture = out / "sub" / "b" / "scene_001_00-00-00.07.jpg";
  // b's picture time is kept so the "all done" step can show its file was not written again.
  const auto written = fs::last_write_time(picture);

  const struct {
    const char* name;
    std::vector<std::string> options;
    void (*before)(const fs::path& out);
    const char* summary;
  } steps[] = {
      {"all done",
       {"--skip-done", "-j", "2"},
       nullptr,
       "0 videos done, 3 skipped, 1 failed | 0 scenes saved"},
      {"a picture gone",
       {"--skip-done"},
       [](const fs::path& o) { fs::remove(o / "a" / "scene_002_00-00-02.07.jpg"); },
       "1 video done, 2 skipped, 1 failed | 2 scenes saved"},
      {"another format",
       {"--skip-done", "--format", "png"},
       nullptr,
       "3 videos done, 0 skipped, 1 failed | 5 scenes saved"},
      {"without the switch", {}, nullptr, "3 videos done, 0 skipped, 1 failed"},
  };
  // The steps run in order against the same output folder, each starting from the state the
  // previous one left. "a picture gone" reruns only a (its 2 scenes); "another format" changes the
  // settings, so all three rerun.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.before != nullptr) step.before(out);
    const auto ended = extract(step.options);
    EXPECT_EQ(ended.status.value, 1);
    EXPECT_THAT(ended.std_err, HasSubstr(step.summary));
    // A skipped video still prints its result: the same lines as the first run.
    if (std::string(step.name) == "all done") {
      EXPECT_EQ(ended.std_out, first.std_out);
      EXPECT_EQ(fs::last_write_time(picture), written) << "a skipped video is not run";
    }
  }
}

// Writes all of `bytes` to `fd`; stops early when the reader has gone.
void feed(int fd, const std::string& bytes, std::size_t from, std::size_t to) {
  // write() may take fewer bytes than offered, so the loop continues from where it stopped. Zero
  // or an error, such as EPIPE once the reader has closed, ends it.
  while (from < to) {
    const ssize_t n = ::write(fd, bytes.data() + from, to - from);
    if (n <= 0) return;
    from += static_cast<std::size_t>(n);
  }
}

TEST(LibraryCliTest, CtrlCEndsEveryRunAtOnceAndStillReports) {
  testing::TempDir tmp;
  // Two long videos read from named pipes that the test fills, so both runs are surely
  // mid-stream when the interrupt comes; a third video waits for a free job.
  testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=15:d=20", "-c:v", "libx264",
                       "-preset", "ultrafast", (tmp / "long.mkv").string()});
  // The long video is read into memory once and fed to both named pipes from this buffer.
  const std::string bytes = testing::read_file(tmp / "long.mkv");
  testing::make_colour_clip(tmp.path(), "third.mp4", {{"red", 15}}, 32, 24);
  // With SIGPIPE ignored, writing to a pipe whose reader has gone returns an error to feed()
  // instead of ending the test process.
  std::signal(SIGPIPE, SIG_IGN);
  for (const char* name : {"one", "two"}) ASSERT_EQ(::mkfifo((tmp / name).c_str(), 0600), 0);
  std::vector<std::thread> feeders;
  // Holds back the second half of each frame pipe until SIGINT has been sent, so neither run can
  // finish first.
  std::atomic<bool> interrupted{false};
  for (const char* name : {"one", "two"}) {
    const fs::path fifo = tmp / name;
    // The path is copied into the thread. bytes and interrupted are shared by reference and
    // outlive the threads, which are joined before the test ends.
    feeders.emplace_back([&bytes, &interrupted, fifo] {
      // Close-on-exec: the program under test must not inherit a writer of its own input.
      int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // The probe reads it all.
      feed(fd, bytes, 0, bytes.size());
      // The video may fit the pipe whole: wait for the probe to close its end, or the next
      // open would join the probe's pipe instead of the frame pipe's.
      pollfd reader_gone = {fd, 0, 0};
      ::poll(&reader_gone, 1, 60'000);
      ::close(fd);
      // The frame pipe: half for now, more than FFmpeg reads before its first picture.
      fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      feed(fd, bytes, 0, bytes.size() / 2);
      while (!interrupted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Once the cancelled run closes its end, this write fails and feed() returns, so the thread
      // can be joined.
      feed(fd, bytes, bytes.size() / 2, bytes.size());
      ::close(fd);
    });
  }
  // Output goes to files so the test can poll standard error while the child is still running.
  const fs::path std_out = tmp / "stdout";
  const fs::path std_err = tmp / "stderr";
  // Everything the child needs is made before fork: the feeders are threads of this process.
  std::vector<std::string> args = {testing::cli_program().string(),
                                   "extract",
                                   (tmp / "one").string(),
                                   (tmp / "two").string(),
                                   (tmp / "third.mp4").string(),
                                   "-o",
                                   (tmp / "out").string(),
                                   "--jobs",
                                   "2"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  // dup2() makes copies without close-on-exec, so only descriptors 1 and 2 survive execv().
  // _exit(127) leaves a failed exec without running the parent's exit handlers in the child.
  if (pid == 0) {
    ::dup2(::open(std_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), 1);
    ::dup2(::open(std_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // SIGINT is sent even when waiting timed out, and the check is deferred until the feeders are
  // joined and the child is reaped. Returning earlier would destroy joinable threads, which
  // terminates the test program.
  const bool both_running =
      testing::wait_for_text(std_err, "one: 1") && testing::wait_for_text(std_err, "two: 1");
  ::kill(pid, SIGINT);
  // Set only after kill(), so the rest of each video arrives after the interrupt.
  interrupted.store(true);
  for (std::thread& feeder : feeders) feeder.join();
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(both_running) << testing::read_file(std_err);
  ASSERT_TRUE(WIFEXITED(status));
  // 130 is 128 plus the number of SIGINT (2), the usual status for an interrupt.
  EXPECT_EQ(WEXITSTATUS(status), 130);

  const std::string out = testing::read_file(std_out);
  // Each interrupted run still prints its partial result, in path order and marked cancelled. Any
  // number of scenes is accepted.
  EXPECT_THAT(out, ::testing::MatchesRegex("one: [0-9]+ scenes? saved in .*/out/one "
                                           "\\(cancelled\\)\n"
                                           "two: [0-9]+ scenes? saved in .*/out/two "
                                           "\\(cancelled\\)\n"));
  EXPECT_THAT(testing::read_file(std_err),
              HasSubstr("0 videos done, 2 cancelled, 0 skipped, 0 failed, 1 not started"));
  EXPECT_FALSE(fs::exists(tmp / "out" / "third"));
  // No completion record is written into a cancelled run's folder.
  EXPECT_FALSE(fs::exists(tmp / "out" / "one" / ".framora-complete.json"));
}

// Runs framora-cli on a pseudo-terminal and returns all it showed there.
std::string run_on_terminal(const std::vector<std::string>& args,
                            const std::vector<std::string>& env) {
  // Running through env lets each case set or clear FRAMORA_LOG for the child only, leaving the
  // test process's own environment untouched.
  std::vector<std::string> full = {"env"};
  full.insert(full.end(), env.begin(), env.end());
  full.push_back(testing::cli_program().string());
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : full) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int master = -1;
  // forkpty() gives the child a pseudo-terminal as its standard input, output and error, so the
  // program sees a terminal and both streams come back mixed.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::execv("/usr/bin/env", argv.data());
    ::_exit(127);
  }
  std::string shown;
  char buffer[4096];
  // On Linux, read() on the master fails once every holder of the terminal side has closed it,
  // which ends the loop.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  ::close(master);
  ::waitpid(pid, nullptr, 0);
  return shown;
}

TEST(LibraryCliTest, ATerminalShowsInformationalRecordsOnlyWhenAsked) {
  testing::TempDir tmp;
  const fs::path clip = testing::make_colour_clip(tmp.path(), "clip.mp4", {{"red", 15}}, 32, 24);
  const std::vector<std::string> args = {"extract", clip.string(), "-o", (tmp / "out").string()};
  // A record that appears only when informational records are shown.
  const std::string start = "🚀 任务启动";
  const struct {
    const char* name;
    std::vector<std::string> extra;
    std::vector<std::string> env;
    bool informational;
  } cases[] = {
      {"by default", {}, {"-u", "FRAMORA_LOG"}, false},
      {"-v", {"-v"}, {"-u", "FRAMORA_LOG"}, true},
      {"FRAMORA_LOG", {}, {"FRAMORA_LOG=info"}, true},
  };
  // "-u FRAMORA_LOG" clears any value inherited from the test's environment, so only the two cases
  // that ask for informational records can show them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> full = args;
    full.insert(full.end(), c.extra.begin(), c.extra.end());
    const std::string shown = run_on_terminal(full, c.env);
    EXPECT_THAT(shown, HasSubstr("clip: 1 scene saved in"));
    EXPECT_THAT(shown, HasSubstr("1 video done, 0 skipped, 0 failed | 1 scene saved"));
    // The summary shows in every case; only the presence of the start record depends on the case.
    EXPECT_EQ(shown.find(start) != std::string::npos, c.informational) << shown;
  }
}

}  // namespace
}  // namespace framora
