// A run under faults of the disk, the folders and the helper programs: nothing written before
// is lost or garbled, no temporary file stays, and no child process outlives the run.
#include <csignal>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "extract/extraction_job.h"
#include "extract/progress.h"
#include "messages/message_catalogue.h"
#include "output/image_file.h"
#include "platform/mutex.h"
#include "testing/fault_support.h"
#include "testing/test_support.h"

namespace framora::extract {
namespace {

namespace fs = std::filesystem;

// Hands each payload to `on_send` (on the sender's thread) and remembers the frame numbers of
// the writers' own events, which come once a picture is in place.
class ActingSink final : public ProgressSink {
 public:
  std::function<void(const ProgressPayload&)> on_send;

  void send(const ProgressPayload& payload) override {
    if (payload.current_timestamp && static_cast<std::uint64_t>(*payload.current_timestamp * 15.0 +
                                                                0.5) == payload.current_frame) {
      platform::MutexLock lock(mutex_);
      written_.insert(payload.current_frame);
    }
    if (on_send) on_send(payload);
  }
  bool written(std::uint64_t frame_number) const {
    platform::MutexLock lock(mutex_);
    return written_.count(frame_number) > 0;
  }

 private:
  mutable platform::Mutex mutex_;
  std::set<std::uint64_t> written_ GUARDED_BY(mutex_);
};

// One run's surroundings: FFmpeg from PATH, `tools` for the upscaler, a flag of its own.
struct FaultRun {
  testing::TempDir tmp;
  ActingSink sink;
  CancelFlag cancel;
  JobEnvironment env;

  explicit FaultRun(FrameEngine engine = FrameEngine::kInProcess) {
    fs::create_directories(tmp / "tools" / "bin" / "models");
    env.progress = &sink;
    env.cancel = &cancel;
    env.dirs = {tmp / "tools", tmp / "tools"};
    env.engine = engine;
  }

  ExtractionRequest request(const fs::path& video, const fs::path& base, std::uint32_t scale = 1,
                            const std::string& lang = "en") const {
    ExtractionRequest r;
    r.video_path = video.string();
    r.output_base_dir = base.string();
    r.scale_factor = scale;
    r.lang = lang;
    return r;
  }
};

// Every file under `dir`, each checked to be a whole picture of width × height; a temporary
// file or anything else fails the test. Answers the names.
std::set<std::string> whole_pictures_in(const fs::path& dir, std::uint32_t width,
                                        std::uint32_t height) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    auto picture = output::read_image_file(entry.path());
    EXPECT_TRUE(picture.ok()) << name << ": " << (picture.ok() ? "" : picture.error());
    if (picture.ok()) {
      EXPECT_EQ(picture->width, width) << name;
      EXPECT_EQ(picture->height, height) << name;
    }
    names.insert(name);
  }
  return names;
}

TEST(ExtractionFaultsTest, DiskFillingUpStopsTheRunAndSaysSoInItsLanguage) {
  for (const char* lang : {"en", "zh"}) {
    SCOPED_TRACE(lang);
    FaultRun run;
    // Three plain scenes (under 2 KiB each as JPEG), then noise (some 50 KiB), then yellow.
    const fs::path clip = run.tmp / "fill.mp4";
    testing::run_ffmpeg(
        {"-filter_complex",
         "color=red:s=320x240:r=15:d=1[a];color=blue:s=320x240:r=15:d=1[b];"
         "color=green:s=320x240:r=15:d=1[c];"
         "color=gray:s=320x240:r=15:d=1,noise=alls=100:allf=t[d];"
         "color=yellow:s=320x240:r=15:d=1[e];[a][b][c][d][e]concat=n=5,format=yuv420p[v]",
         "-map", "[v]", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", clip.string()});
    testing::SmallDisk disk(run.tmp / "disk", 32 * 1024, 16 * 1024);
    auto result = run_extraction(run.request(clip, disk.path(), 1, lang), run.env);

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), messages::translate(messages::kImageEncodeError, lang) + ": " +
                                  (disk.mounted() ? "No space left on device" : "File too large"));
    const auto names = whole_pictures_in(disk.path() / "fill", 320, 240);
    EXPECT_TRUE(names.count("scene_001_00-00-00.07.jpg") &&
                names.count("scene_003_00-00-02.07.jpg"))
        << ::testing::PrintToString(names);
    EXPECT_FALSE(names.count("scene_004_00-00-03.07.jpg"));
    EXPECT_TRUE(testing::ProcessCensus::now().children.empty());
  }
}

TEST(ExtractionFaultsTest, FfmpegKilledMidStreamEndsTheRunWithWhatItSaved) {
  FaultRun run(FrameEngine::kPipe);
  // Pictures large enough that the pipe holds only a few of them when FFmpeg dies.
  const fs::path clip = testing::make_colour_clip(
      run.tmp.path(), "clip.mp4", {{"red", 30}, {"blue", 30}, {"green", 30}}, 320, 240);
  run.sink.on_send = [&](const ProgressPayload& p) {
    if (p.current_frame != 15 || p.current_timestamp == std::nullopt) return;
    for (const pid_t ffmpeg : testing::children_named(::getpid(), "ffmpeg"))
      ::kill(ffmpeg, SIGKILL);
  };
  auto result = run_extraction(run.request(clip, run.tmp / "out"), run.env);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->total_scenes, 1u);
  EXPECT_EQ(whole_pictures_in(run.tmp / "out" / "clip", 320, 240),
            std::set<std::string>{"scene_001_00-00-00.07.jpg"});
  EXPECT_TRUE(testing::ProcessCensus::now().children.empty());
}

TEST(ExtractionFaultsTest, OutputFolderRemovedOrMadeReadOnlyMidRun) {
  const struct {
    const char* name;
    bool remove;
    std::uint32_t scale;
  } cases[] = {{"removed", true, 1},
               {"removed, 2x", true, 2},
               {"read-only", false, 1},
               {"read-only, 2x", false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultRun run;
    testing::LogCapture log;
    const fs::path clip = testing::make_colour_clip(
        run.tmp.path(), "clip.mp4", {{"red", 30}, {"blue", 30}, {"green", 30}}, 32, 24);
    const fs::path final_dir = run.tmp / "out" / "clip";
    fs::create_directories(run.tmp / "out");
    for (const fs::path& dir : {run.tmp.path(), run.tmp / "out"}) {
      fs::permissions(dir, fs::perms::all, fs::perm_options::add);
    }
    // Once the first picture is in place, the folder goes away or stops taking files.
    run.sink.on_send = [&](const ProgressPayload& p) {
      if (p.current_frame != 15 || p.scene_count != 1) return;
      ASSERT_TRUE(testing::wait_until([&] { return run.sink.written(1); }));
      if (c.remove) {
        fs::remove_all(final_dir);
      } else {
        fs::permissions(final_dir, fs::perms::owner_write, fs::perm_options::remove);
      }
    };
    testing::AsOrdinaryUser ordinary;
    auto result = run_extraction(run.request(clip, run.tmp / "out", c.scale), run.env);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->total_scenes, 3u);
    if (c.remove) {
      EXPECT_FALSE(fs::exists(final_dir));  // Nothing made again, nothing half-made.
    } else if (c.scale == 1) {
      EXPECT_EQ(whole_pictures_in(final_dir, 32, 24),
                std::set<std::string>{"scene_001_00-00-00.07.jpg"});
      EXPECT_EQ(log.count(spdlog::level::err, "❌ 图片编码失败: "), 2u);
    } else {
      // The pictures went to raw_dir, which still takes files; with nowhere to put them
      // enlarged or as they are, they all stay there.
      EXPECT_EQ(whole_pictures_in(final_dir, 32, 24), std::set<std::string>{});
      EXPECT_EQ(whole_pictures_in(final_dir / ".temp_raw_1x", 32, 24).size(), 3u);
      EXPECT_EQ(log.count(spdlog::level::err, "❌ 图片无法移出临时文件夹 "), 3u);
    }
    EXPECT_TRUE(testing::ProcessCensus::now().children.empty());
  }
}

TEST(ExtractionFaultsTest, CancelEndsARunWaitingOnAQuietNamedPipe) {
  // A pipe nobody writes keeps the probe waiting; one written once leaves the decoding (the
  // frame pipe's FFmpeg, or the decode thread) waiting for a second writer that never comes.
  for (const auto& [engine, written_once] :
       {std::pair{FrameEngine::kPipe, false}, std::pair{FrameEngine::kPipe, true},
        std::pair{FrameEngine::kInProcess, true}}) {
    SCOPED_TRACE(written_once ? "written once" : "never written");
    SCOPED_TRACE(engine == FrameEngine::kPipe ? "pipe" : "in-process");
    FaultRun run(engine);
    testing::LogCapture log;
    const fs::path clip =
        testing::make_colour_clip(run.tmp.path(), "clip.mkv", {{"red", 15}}, 32, 24);
    const fs::path fifo = run.tmp / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Result<ExtractionResult> result = fail("not run");
    std::thread thread(
        [&] { result = run_extraction(run.request(fifo, run.tmp / "out"), run.env); });
    if (written_once && engine == FrameEngine::kInProcess) {
      std::ofstream(fifo, std::ios::binary) << testing::read_file(clip);
      // The probe has read it all; the decode thread comes next and waits.
      ASSERT_TRUE(testing::wait_until(
          [] { return testing::children_named(::getpid(), "ffmpeg").empty(); }));
    } else if (written_once) {
      std::ofstream(fifo, std::ios::binary) << testing::read_file(clip);
      // The probe has read it all; the frame pipe's FFmpeg comes next and waits.
      ASSERT_TRUE(testing::wait_until([&] {
        for (const pid_t pid : testing::children_named(::getpid(), "ffmpeg")) {
          if (testing::read_file("/proc/" + std::to_string(pid) + "/cmdline").find("image2pipe") !=
              std::string::npos) {
            return true;
          }
        }
        return false;
      }));
    } else {
      ASSERT_TRUE(testing::wait_until(
          [] { return !testing::children_named(::getpid(), "ffmpeg").empty(); }));
    }
    run.cancel.set();
    thread.join();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->total_scenes, 0u);
    EXPECT_TRUE(fs::is_directory(run.tmp / "out" / "pipe"));
    EXPECT_TRUE(log.contains(spdlog::level::warn, "⚠️ 任务被用户取消"));
    EXPECT_TRUE(testing::ProcessCensus::now().children.empty());
  }
}

TEST(ExtractionFaultsTest, CancelEndsAHangingUpscalerAndKeepsEveryPicture) {
  FaultRun run;
  fs::create_symlink(testing::build_dir() / "tests" / "standins" / "standin-upscaler-hangs",
                     run.tmp / "tools" / "realesrgan-ncnn-vulkan");
  const fs::path clip = testing::make_colour_clip(
      run.tmp.path(), "clip.mp4", {{"red", 30}, {"blue", 30}, {"green", 30}}, 32, 24);
  const fs::path pids = run.tmp / "tools" / "realesrgan-ncnn-vulkan.pids";
  Result<ExtractionResult> result = fail("not run");
  std::thread thread(
      [&] { result = run_extraction(run.request(clip, run.tmp / "out", 2), run.env); });
  ASSERT_TRUE(testing::wait_until([&] { return fs::exists(pids); }));
  run.cancel.set();
  thread.join();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_scenes, 3u);
  const fs::path final_dir = run.tmp / "out" / "clip";
  EXPECT_EQ(whole_pictures_in(final_dir, 64, 48), std::set<std::string>{});  // No half picture.
  EXPECT_EQ(whole_pictures_in(final_dir / ".temp_raw_1x", 32, 24).size(), 3u);
  pid_t upscaler = 0;
  pid_t helper = 0;
  std::ifstream(pids) >> upscaler >> helper;
  EXPECT_FALSE(testing::process_alive(upscaler));
  EXPECT_TRUE(testing::wait_until([&] { return !testing::process_alive(helper); }));
}

}  // namespace
}  // namespace framora::extract
