// `framora-cli extract` and `framora-cli invoke extract_keyframes` end to end: the real
// program and the real FFmpeg on clips the tests make.
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/subprocess.h"
#include "testing/test_support.h"

extern char** environ;

namespace framora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using testing::run_cli;

std::vector<Json> json_lines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

// Three scenes of two seconds: red, blue, green.
fs::path three_scenes(const testing::TempDir& tmp, const std::string& name = "clip.mp4") {
  return testing::make_colour_clip(tmp.path(), name, {{"red", 30}, {"blue", 30}, {"green", 30}}, 64,
                                   48);
}

TEST(ExtractCliTest, SummaryJsonAndExitStatusForSeveralVideos) {
  testing::TempDir tmp;
  const fs::path clip = three_scenes(tmp);
  const fs::path out = tmp / "out";

  auto plain = run_cli({"extract", clip.string(), "-o", out.string()});
  EXPECT_EQ(plain.status.value, 0) << plain.std_err;
  EXPECT_EQ(plain.std_out, "clip: 3 scenes saved in " + (out / "clip").string() + "\n");
  EXPECT_TRUE(fs::exists(out / "clip" / "scene_002_00-00-02.07.jpg"));
  // Not a terminal: plain progress lines, each a whole line.
  EXPECT_THAT(plain.std_err, HasSubstr("clip: saving pictures | 3 scenes\n"));

  // Several videos one after another; a failing one reports its text and sets status 1.
  const fs::path second = three_scenes(tmp, "second.mp4");
  auto json = run_cli({"extract", clip.string(), (tmp / "missing.mp4").string(), second.string(),
                       "-o", out.string(), "--json", "--format", "png", "--lang", "zh"});
  EXPECT_EQ(json.status.value, 1);
  EXPECT_THAT(json.std_err, HasSubstr("无法解析视频分辨率，请检查视频文件是否损坏\n"));
  const auto results = json_lines(json.std_out);
  ASSERT_EQ(results.size(), 2u) << json.std_out;
  EXPECT_EQ(results[0]["video_name"], "clip");
  EXPECT_EQ(results[1]["video_name"], "second");
  std::vector<std::string> keys;
  for (const auto& item : results[1].items()) keys.push_back(item.key());
  EXPECT_THAT(keys, ElementsAre("video_name", "output_dir", "frames", "total_scenes"));
  EXPECT_EQ(results[1]["total_scenes"], 3);
  EXPECT_EQ(results[1]["frames"][2]["path"],
            (out / "second" / "scene_003_00-00-04.07.png").string());
}

TEST(ExtractCliTest, RefusesBadOptionsAndReportsMissingFfmpeg) {
  testing::TempDir tmp;
  // A real video and a real output folder: an option wrongly accepted would write there.
  const std::string clip = three_scenes(tmp).string();
  const std::string out = (tmp / "out").string();
  // clang-format off
  const std::vector<std::vector<std::string>> refused = {
      {"extract", "-o", out},
      {"extract", clip, "-o", out, "--format", "bmp"},
      {"extract", clip, "-o", out, "--scale", "5"},
      {"extract", clip, "-o", out, "--threshold", "1.5"},
      {"extract", clip, "-o", out, "--min-frames", "-1"},
      {"extract", clip, "-o", out, "--lang", "fr"},
  };
  // clang-format on
  for (const auto& args : refused) {
    auto ended = run_cli(args);
    EXPECT_NE(ended.status.value, 0) << args.back();
    EXPECT_FALSE(fs::exists(out)) << args.back();
  }

  // A program copied where no FFmpeg lies beside it, with an empty PATH.
  fs::copy_file(testing::cli_program(), tmp / "framora-cli");
  auto ended = [&] {
    testing::ScopedEnv no_ffmpeg("PATH", tmp.path().string());
    return platform::run_and_collect(tmp / "framora-cli", {"extract", clip, "-o", out});
  }();
  ASSERT_TRUE(ended.ok()) << ended.error();
  EXPECT_EQ(ended->status.value, 1);
  EXPECT_THAT(ended->std_err, HasSubstr("未找到内置的 FFmpeg 引擎，请确认打包路径是否正确\n"));
  EXPECT_FALSE(fs::exists(tmp / "out"));
}

TEST(ExtractCliTest, InvokeExtractKeyframesRunsAWholeRunWithItsEvents) {
  testing::TempDir tmp;
  const fs::path clip = three_scenes(tmp);
  Json args = Json::object();
  args["videoPath"] = clip.string();
  args["outputBaseDir"] = (tmp / "out").string();
  args["sceneThreshold"] = 0.35;
  args["minSceneFrames"] = 15;
  args["scaleFactor"] = 1;
  args["imageFormat"] = "webp";
  args["lang"] = "en";
  auto ended = run_cli(
      {"invoke", "extract_keyframes", args.dump(), "--events", (tmp / "events.jsonl").string()});
  ASSERT_EQ(ended.status.value, 0) << ended.std_err;
  const Json answer = Json::parse(ended.std_out);
  EXPECT_EQ(answer["total_scenes"], 3);
  EXPECT_EQ(answer["frames"][0]["timestamp"], 1.0 / 15.0);

  // 90 pictures: reading events at 15, 30, 45, 60, 75, 90 (none is a key frame), three key
  // frame events and three saving events.
  const auto events = json_lines(testing::read_file(tmp / "events.jsonl"));
  ASSERT_EQ(events.size(), 12u);
  std::size_t saving = 0;
  for (const auto& event : events) {
    EXPECT_EQ(event["event"], "extraction-progress");
    std::vector<std::string> keys;
    for (const auto& item : event["payload"].items()) keys.push_back(item.key());
    EXPECT_THAT(keys, ElementsAre("video_name", "current_frame", "total_frames", "scene_count",
                                  "status", "current_timestamp", "current_frame_path"));
    if (event["payload"]["status"] == "saving") ++saving;
  }
  EXPECT_EQ(saving, 3u);
  EXPECT_EQ(events.back()["payload"]["status"], "saving");
  EXPECT_EQ(events.back()["payload"]["current_frame"], 90);

  auto cancel = run_cli({"invoke", "cancel_extraction"});
  EXPECT_EQ(cancel.status.value, 0);
  EXPECT_EQ(cancel.std_out, "null\n");
}

// A program started with its output streams in files, so a test can act while it runs.
class RunningCli {
 public:
  RunningCli(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
    std::vector<std::string> full = {testing::cli_program().string()};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : full) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  // The exit status, or 128 + the signal that ended it.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void interrupt() { ::kill(pid_, SIGINT); }

 private:
  pid_t pid_ = -1;
};

TEST(ExtractCliTest, CtrlCStopsTheRunAndStillReportsWhatWasSaved) {
  testing::TempDir tmp;
  // Twenty seconds of a busy test pattern after a red opening, as a stream format: FFmpeg
  // reads it from a named pipe that the test fills, so the run is surely mid-stream when
  // the interrupt comes.
  testing::run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=160x120:r=15:d=1", "-f", "lavfi", "-i",
                       "testsrc2=s=160x120:r=15:d=20", "-filter_complex",
                       "[0:v][1:v]concat=n=2:v=1:a=0,format=yuv420p[v]", "-map", "[v]", "-c:v",
                       "libx264", "-preset", "ultrafast", (tmp / "clip.mkv").string()});
  const std::string bytes = testing::read_file(tmp / "clip.mkv");
  const fs::path fifo = tmp / "clip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::signal(SIGPIPE, SIG_IGN);
  const auto feed = [&](int fd, std::size_t from, std::size_t to) {
    while (from < to) {
      const ssize_t n = ::write(fd, bytes.data() + from, to - from);
      if (n <= 0) return;
      from += static_cast<std::size_t>(n);
    }
  };

  RunningCli run({"extract", fifo.string(), "-o", (tmp / "out").string()}, tmp / "stdout",
                 tmp / "stderr");
  int fd = ::open(fifo.c_str(), O_WRONLY);  // The probe.
  feed(fd, 0, bytes.size());
  ::close(fd);
  fd = ::open(fifo.c_str(), O_WRONLY);  // The frame pipe: a fifth of the video for now.
  feed(fd, 0, bytes.size() / 5);
  ASSERT_TRUE(testing::wait_for_text(tmp / "stderr", " frames ("));
  run.interrupt();
  feed(fd, bytes.size() / 5, bytes.size());
  ::close(fd);
  EXPECT_EQ(run.wait(), 130);

  const std::string err = testing::read_file(tmp / "stderr");
  EXPECT_THAT(err, HasSubstr("⚠️ 任务被用户取消"));
  const std::string out = testing::read_file(tmp / "stdout");
  EXPECT_THAT(out, HasSubstr(" saved in " + (tmp / "out" / "clip").string() + " (cancelled)\n"));
  EXPECT_TRUE(fs::exists(tmp / "out" / "clip" / "scene_001_00-00-00.07.jpg"));
}

// The first three bytes of every pixel of a picture file, decoded by FFmpeg to RGB24.
std::string decode_rgb(const std::vector<std::string>& input_args) {
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error"};
  args.insert(args.end(), input_args.begin(), input_args.end());
  args.insert(args.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  auto ended = platform::run_and_collect(testing::system_ffmpeg(), args);
  EXPECT_TRUE(ended.ok() && ended->status.succeeded());
  return ended.ok() ? ended->std_out : "";
}

TEST(ExtractCliTest, CutsAreFoundAtTheirTimeAtAnyFrameRate) {
  testing::TempDir tmp;
  struct Case {
    const char* name;
    fs::path video;
    std::vector<double> cuts;  // Seconds.
  };
  // clang-format off
  const Case cases[] = {
      {"15 pictures per second",              three_scenes(tmp, "constant.mp4"),                         {2.0, 4.0}},
      {"variable rate with dropped pictures", testing::make_variable_rate_clip(tmp.path(), "vfr.mp4"), {2.0, 4.0}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ended = run_cli({"extract", c.video.string(), "-o", (tmp / "out").string(), "--json"});
    ASSERT_EQ(ended.status.value, 0) << ended.std_err;
    const Json result = Json::parse(ended.std_out);
    // The first picture, then one key frame within two pictures after each cut.
    ASSERT_EQ(result["frames"].size(), c.cuts.size() + 1) << result.dump();
    for (std::size_t i = 0; i < c.cuts.size(); ++i) {
      const double t = result["frames"][i + 1]["timestamp"];
      EXPECT_GE(t, c.cuts[i]);
      EXPECT_LE(t, c.cuts[i] + 2.0 / 15.0);
    }
  }
}

TEST(ExtractCliTest, RotatedVideoStandsUpright) {
  testing::TempDir tmp;
  const fs::path video = testing::make_rotated_clip(tmp.path(), "rotated.mp4");
  auto ended = run_cli({"extract", video.string(), "-o", tmp.path().string(), "--json"});
  ASSERT_EQ(ended.status.value, 0) << ended.std_err;

  // The pictures are 96 x 160, the same way up as FFmpeg shows the video.
  const fs::path first = tmp / "rotated" / "scene_001_00-00-00.07.jpg";
  const std::string ours = decode_rgb({"-i", first.string()});
  const std::string shown = decode_rgb({"-i", video.string(), "-vf", "fps=15"});
  ASSERT_EQ(ours.size(), 96u * 160 * 3);
  ASSERT_EQ(shown.size(), ours.size());
  double difference = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    difference +=
        std::abs(static_cast<unsigned char>(ours[i]) - static_cast<unsigned char>(shown[i]));
  }
  EXPECT_LT(difference / static_cast<double>(ours.size()), 6.0);  // JPEG noise only.
}

}  // namespace
}  // namespace framora
