#include "extract/extraction_job.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "extract/folder_grant.h"
#include "extract/progress.h"
#include "messages/message_catalogue.h"
#include "output/image_file.h"
#include "platform/mutex.h"
#include "platform/paths.h"
#include "testing/test_support.h"

namespace framora::extract {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Every payload a run sends, from whichever thread, and the folder it grants. `on_send`
// (optional) runs on the sender's thread after the payload is stored.
class RecordingSink final : public ProgressSink, public FolderGrant {
 public:
  void send(const ProgressPayload& payload) override {
    {
      platform::MutexLock lock(mutex_);
      payloads_.push_back(payload);
    }
    if (on_send) on_send(payload);
  }
  void allow(const fs::path& folder) override {
    platform::MutexLock lock(mutex_);
    folders_.push_back({folder, payloads_.size()});
  }
  std::vector<ProgressPayload> payloads() const {
    platform::MutexLock lock(mutex_);
    return payloads_;
  }
  // Each folder the run announced, with the number of payloads sent before it.
  std::vector<std::pair<fs::path, std::size_t>> folders() const {
    platform::MutexLock lock(mutex_);
    return folders_;
  }

  std::function<void(const ProgressPayload&)> on_send;

 private:
  mutable platform::Mutex mutex_;
  std::vector<ProgressPayload> payloads_ GUARDED_BY(mutex_);
  std::vector<std::pair<fs::path, std::size_t>> folders_ GUARDED_BY(mutex_);
};

// A payload sent by a writer for its own key frame: its timestamp is its frame's.
bool is_key_frame_event(const ProgressPayload& p) {
  return p.status == ProgressStatus::kProcessing && p.current_timestamp &&
         static_cast<std::uint64_t>(*p.current_timestamp * 15.0 + 0.5) == p.current_frame;
}

// Red, blue and green for two seconds each: key frames 1, 31 and 61 of 90 pictures.
const std::vector<testing::Segment> kThreeScenes = {{"red", 30}, {"blue", 30}, {"green", 30}};

// A run's surroundings: no bundled tools (FFmpeg comes from PATH, the upscaler is absent),
// a cancel flag of its own, and a recording sink. These tests run on the frame pipe, the
// reference engine; in_process_frame_source_test.cc holds the in-process engine to it.
struct Harness {
  testing::TempDir tmp;
  RecordingSink sink;
  CancelFlag cancel;
  JobEnvironment env;

  Harness() {
    fs::create_directories(tmp / "tools");
    env.progress = &sink;
    env.grant = &sink;
    env.cancel = &cancel;
    env.dirs = {tmp / "tools", tmp / "tools"};
    env.engine = FrameEngine::kPipe;
  }

  ExtractionRequest request(const fs::path& video, std::string format = "jpg",
                            std::uint32_t scale = 1) const {
    ExtractionRequest r;
    r.video_path = video.string();
    r.output_base_dir = (tmp / "out").string();
    r.image_format = output::image_kind(format);  // As the front ends parse it.
    r.scale_factor = scale;
    r.lang = "en";
    return r;
  }
};

std::vector<std::uint64_t> key_frame_numbers(const ExtractionResult& result) {
  std::vector<std::uint64_t> numbers;
  for (const auto& record : result.frames) {
    // The timestamp is the frame number over 15, exactly.
    EXPECT_EQ(record.timestamp, static_cast<double>(record.frame_number) / 15.0);
    numbers.push_back(record.frame_number);
  }
  return numbers;
}

std::vector<std::string> file_names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExtractionJobTest, RunsEndToEndInEachFormat) {
  Harness h;
  const fs::path clip = testing::make_colour_clip(h.tmp.path(), "clip.mp4", kThreeScenes);
  const std::pair<const char*, const char*> formats[] = {
      {"jpg", "jpg"}, {"png", "png"}, {"webp", "webp"}, {"JPG", "jpg"}};
  for (const auto& [format, extension] : formats) {
    SCOPED_TRACE(format);
    auto request = h.request(clip, format);
    request.output_base_dir = (h.tmp / "out" / format).string();
    auto result = run_extraction(request, h.env);
    ASSERT_TRUE(result.ok()) << result.error();

    const fs::path final_dir = h.tmp / "out" / format / "clip";
    EXPECT_EQ(result->video_name, "clip");
    EXPECT_EQ(result->output_dir, final_dir.string());
    EXPECT_EQ(result->total_scenes, 3u);
    const std::string ext = extension;
    const std::vector<std::string> names = {"scene_001_00-00-00.07." + ext,
                                            "scene_002_00-00-02.07." + ext,
                                            "scene_003_00-00-04.07." + ext};
    ASSERT_EQ(result->frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(result->frames[i].scene_index, i + 1);
      EXPECT_EQ(result->frames[i].path, (final_dir / names[i]).string());
    }
    EXPECT_EQ(result->frames[0].timestamp, 1.0 / 15.0);
    EXPECT_THAT(key_frame_numbers(*result), ElementsAre(1, 31, 61));
    EXPECT_THAT(file_names_in(final_dir), ElementsAreArray(names));
    auto picture = output::read_image_file(final_dir / names[1]);
    ASSERT_TRUE(picture.ok()) << picture.error();
    EXPECT_EQ(picture->width, 160u);
    EXPECT_EQ(picture->height, 120u);
    EXPECT_GT(picture->pixels[2], 200);  // The second scene is blue.
  }
}

TEST(ExtractionJobTest, EventsFollowTheFourKinds) {
  Harness h;
  testing::LogCapture log;
  const fs::path clip = testing::make_colour_clip(h.tmp.path(), "clip.mp4", kThreeScenes);
  auto result = run_extraction(h.request(clip), h.env);
  ASSERT_TRUE(result.ok()) << result.error();
  const fs::path final_dir = h.tmp / "out" / "clip";
  // The run names its folder once, before any event.
  EXPECT_THAT(h.sink.folders(), ElementsAre(std::pair(final_dir, std::size_t{0})));
  const auto path_of = [&](const char* name) { return platform::display_path(final_dir / name); };
  const std::string scene1 = path_of("scene_001_00-00-00.07.jpg");
  const std::string scene2 = path_of("scene_002_00-00-02.07.jpg");
  const std::string scene3 = path_of("scene_003_00-00-04.07.jpg");

  // What each event says, as (current, total, scenes, saving, key frame number, path).
  using Seen =
      std::tuple<std::uint64_t, std::uint64_t, std::uint32_t, bool, std::uint64_t, std::string>;
  std::vector<Seen> reading;
  std::vector<Seen> key_frames;
  std::vector<Seen> saving;
  std::size_t key_frames_so_far = 0;
  for (const auto& p : h.sink.payloads()) {
    ASSERT_EQ(p.video_name, "clip");
    ASSERT_TRUE(p.current_timestamp && p.current_frame_path);  // Never before a key frame.
    const Seen seen{p.current_frame,
                    p.total_frames,
                    p.scene_count,
                    p.status == ProgressStatus::kSaving,
                    static_cast<std::uint64_t>(*p.current_timestamp * 15.0 + 0.5),
                    *p.current_frame_path};
    if (p.status == ProgressStatus::kSaving) {
      saving.push_back(seen);
      // A writer's own event comes before the saving event its collection causes.
      EXPECT_LE(saving.size(), key_frames_so_far);
    } else if (is_key_frame_event(p)) {
      key_frames.push_back(seen);
      ++key_frames_so_far;
    } else {
      EXPECT_TRUE(saving.empty()) << "reading event after the drain began";
      reading.push_back(seen);
    }
  }
  // Reading events at the multiples of 15, in order; the estimate is 6 s × 15 = 90.
  EXPECT_THAT(reading,
              ElementsAre(Seen{15, 90, 1, false, 1, scene1}, Seen{30, 90, 1, false, 1, scene1},
                          Seen{45, 90, 2, false, 31, scene2}, Seen{60, 90, 2, false, 31, scene2},
                          Seen{75, 90, 3, false, 61, scene3}, Seen{90, 90, 3, false, 61, scene3}));
  std::sort(key_frames.begin(), key_frames.end());
  EXPECT_THAT(key_frames,
              ElementsAre(Seen{1, 90, 1, false, 1, scene1}, Seen{31, 90, 2, false, 31, scene2},
                          Seen{61, 90, 3, false, 61, scene3}));
  EXPECT_THAT(saving,
              ElementsAre(Seen{90, 90, 3, true, 61, scene3}, Seen{90, 90, 3, true, 61, scene3},
                          Seen{90, 90, 3, true, 61, scene3}));

  EXPECT_TRUE(log.contains(spdlog::level::info, "🚀 任务启动：初始化跨平台全内存异步流水线..."));
  EXPECT_TRUE(log.contains(spdlog::level::info,
                           "🎬 命中关键帧 [scene_002_00-00-02.07.jpg]，推入后台存储队列..."));
  EXPECT_EQ(log.count(spdlog::level::info, "🎬 命中关键帧"), 3u);
  EXPECT_TRUE(log.contains(spdlog::level::info, "💾 视频流已干涸，等待底层 IO 队列清空..."));
  EXPECT_FALSE(log.contains(spdlog::level::warn, ""));
  EXPECT_FALSE(log.contains(spdlog::level::err, ""));
}

TEST(ExtractionJobTest, KeyFrameOnAMultipleOfFifteenSendsNoReadingEvent) {
  Harness h;
  // Blue starts at picture 30: a key frame where a reading event would otherwise be due.
  const fs::path clip = testing::make_colour_clip(
      h.tmp.path(), "clip.mp4", {{"red", 29}, {"blue", 31}, {"green", 30}}, 32, 24);
  auto result = run_extraction(h.request(clip), h.env);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_THAT(key_frame_numbers(*result), ElementsAre(1, 30, 61));
  std::vector<std::uint64_t> reading;
  std::size_t events_at_30 = 0;
  for (const auto& p : h.sink.payloads()) {
    if (p.status != ProgressStatus::kProcessing) continue;
    if (p.current_frame == 30) ++events_at_30;
    if (!is_key_frame_event(p)) reading.push_back(p.current_frame);
  }
  EXPECT_THAT(reading, ElementsAre(15, 45, 60, 75, 90));
  EXPECT_EQ(events_at_30, 1u) << "picture 30 sends its key frame's event only";
}

TEST(ExtractionJobTest, WithoutADurationTheTotalFollowsThePicturesRead) {
  Harness h;
  // A bare H.264 stream carries no duration, so the estimate (duration x 15, at least 1)
  // stays below every count of pictures read.
  const fs::path clip = testing::make_colour_clip(h.tmp.path(), "clip.h264", kThreeScenes, 32, 24);
  auto result = run_extraction(h.request(clip), h.env);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_scenes, 3u);
  std::size_t saving = 0;
  for (const auto& p : h.sink.payloads()) {
    if (p.status == ProgressStatus::kProcessing) {
      EXPECT_EQ(p.total_frames, p.current_frame);
    } else {
      ++saving;
      EXPECT_EQ(p.current_frame, 90u);  // The pictures read, not the estimate.
      EXPECT_EQ(p.total_frames, 90u);
    }
  }
  EXPECT_EQ(saving, 3u);
}

TEST(ExtractionJobTest, FlashesAtFifteenPicturesPerSecond) {
  struct Case {
    const char* name;
    std::vector<testing::Segment> segments;
    std::uint32_t min_scene_frames;
    std::vector<std::uint64_t> key_frames;
    std::size_t flash_records;
  };
  // clang-format off
  const std::vector<Case> cases = {
      // The flash itself is a new scene; the return to red is caught by the flash rule
      // (M = 1) or by the minimum length (M = 15).
      {"one-picture flash, M 1",  {{"red", 30}, {"white", 1}, {"red", 30}, {"blue", 30}}, 1,  {1, 31, 62},     1},
      {"one-picture flash, M 15", {{"red", 30}, {"white", 1}, {"red", 30}, {"blue", 30}}, 15, {1, 31, 62},     0},
      {"two-picture flash, M 1",  {{"red", 30}, {"white", 2}, {"red", 30}, {"blue", 30}}, 1,  {1, 31, 33, 63}, 0},
      {"two-picture flash, M 15", {{"red", 30}, {"white", 2}, {"red", 30}, {"blue", 30}}, 15, {1, 31, 63},     0},
  };
  // clang-format on
  Harness h;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    const fs::path clip = testing::make_colour_clip(h.tmp.path(), "flash.mp4", c.segments, 32, 24);
    auto request = h.request(clip);
    request.min_scene_frames = c.min_scene_frames;
    auto result = run_extraction(request, h.env);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_THAT(key_frame_numbers(*result), ElementsAreArray(c.key_frames));
    EXPECT_EQ(log.count(spdlog::level::info, "⚡ 拦截疑似瞬时干扰/闪光灯 (跳过帧 32)"),
              c.flash_records);
  }
}

TEST(ExtractionJobTest, UpscalesIntoTheFinalFolderAboveScaleOne) {
  Harness h;
  testing::LogCapture log;
  const fs::path clip = testing::make_colour_clip(h.tmp.path(), "clip.mp4", kThreeScenes, 32, 24);
  auto result = run_extraction(h.request(clip, "png", 2), h.env);
  ASSERT_TRUE(result.ok()) << result.error();
  const fs::path final_dir = h.tmp / "out" / "clip";
  EXPECT_EQ(result->frames[0].path, (final_dir / "scene_001_00-00-00.07.png").string());
  EXPECT_FALSE(fs::exists(final_dir / ".temp_raw_1x"));
  auto picture = output::read_image_file(final_dir / "scene_003_00-00-04.07.png");
  ASSERT_TRUE(picture.ok()) << picture.error();
  EXPECT_EQ(picture->width, 64u);

  const auto payloads = h.sink.payloads();
  for (const auto& p : payloads) {
    if (is_key_frame_event(p)) {
      EXPECT_THAT(*p.current_frame_path, ::testing::HasSubstr("/.temp_raw_1x/scene_"));
    }
  }
  // The last event announces the upscaling, with the estimate for both counts.
  ASSERT_FALSE(payloads.empty());
  EXPECT_EQ(payloads.back().status, ProgressStatus::kSaving);
  EXPECT_EQ(payloads.back().current_frame, 90u);
  EXPECT_EQ(payloads.back().total_frames, 90u);
  EXPECT_EQ(payloads.back().scene_count, 3u);
  EXPECT_TRUE(
      log.contains(spdlog::level::info, "⏳ 启动显卡 AI 集群，执行批量超分重构 (2x 模型)..."));
}

TEST(ExtractionJobTest, CancelDuringTheStreamKeepsWhatWasSavedAndSkipsUpscaling) {
  Harness h;
  testing::LogCapture log;
  const fs::path clip = testing::make_colour_clip(h.tmp.path(), "clip.mp4", kThreeScenes, 32, 24);
  // The page's cancel arrives with the first reading event (picture 15).
  h.sink.on_send = [&](const ProgressPayload& p) {
    if (p.current_frame == 15) h.cancel.set();
  };
  auto result = run_extraction(h.request(clip, "jpg", 2), h.env);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_scenes, 1u);
  EXPECT_TRUE(h.cancel.is_set());  // A run never clears the flag at its end.
  EXPECT_TRUE(log.contains(spdlog::level::warn, "⚠️ 任务被用户取消"));
  EXPECT_FALSE(log.contains(spdlog::level::info, "⏳"));
  // The picture stays at its own size in the temporary folder; the record names final_dir.
  const fs::path final_dir = h.tmp / "out" / "clip";
  EXPECT_THAT(file_names_in(final_dir / ".temp_raw_1x"), ElementsAre("scene_001_00-00-00.07.jpg"));
  EXPECT_EQ(result->frames[0].path, (final_dir / "scene_001_00-00-00.07.jpg").string());
  EXPECT_FALSE(fs::exists(final_dir / "scene_001_00-00-00.07.jpg"));
  // Reading 15, the key frame's own event, one saving event; nothing announces upscaling.
  const auto payloads = h.sink.payloads();
  ASSERT_EQ(payloads.size(), 3u);
  EXPECT_EQ(payloads.back().status, ProgressStatus::kSaving);
  EXPECT_EQ(payloads.back().current_frame, 90u);
}

TEST(ExtractionJobTest, CancelWithNoRunDoesNotAffectTheNextRun) {
  Harness h;
  const fs::path clip = testing::make_colour_clip(h.tmp.path(), "clip.mp4", kThreeScenes, 32, 24);
  h.cancel.set();
  auto result = run_extraction(h.request(clip), h.env);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_scenes, 3u);
  EXPECT_FALSE(h.cancel.is_set());
}

// Writes a file into a named pipe for one reader at a time; lets a test act while the run
// is blocked on the pipe.
class FifoFeeder {
 public:
  FifoFeeder(fs::path fifo, fs::path content)
      : fifo_(std::move(fifo)), content_(std::move(content)) {
    EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    std::signal(SIGPIPE, SIG_IGN);  // A reader that has seen enough closes early.
  }
  // Blocks until the next reader opens the pipe.
  void wait_for_reader() { fd_ = ::open(fifo_.c_str(), O_WRONLY); }
  void feed_and_close() {
    const std::string bytes = testing::read_file(content_);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd_);
  }

 private:
  fs::path fifo_;
  fs::path content_;
  int fd_ = -1;
};

TEST(ExtractionJobTest, CancelWhileStartingReadsNoPicture) {
  Harness h;
  testing::LogCapture log;
  // A stream format, since a pipe cannot be searched.
  const fs::path clip = testing::make_colour_clip(h.tmp.path(), "clip.mkv", kThreeScenes, 32, 24);
  FifoFeeder feeder(h.tmp / "clip", clip);
  Result<ExtractionResult> result = fail("not run");
  std::thread run([&] { result = run_extraction(h.request(h.tmp / "clip"), h.env); });
  feeder.wait_for_reader();  // The probe has started: the run has cleared the flag.
  h.cancel.set();
  feeder.feed_and_close();
  run.join();
  // FFmpeg of the frame pipe waits for a writer that never comes; the run stops it.
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_scenes, 0u);
  EXPECT_TRUE(h.sink.payloads().empty());
  EXPECT_TRUE(log.contains(spdlog::level::warn, "⚠️ 任务被用户取消"));
  EXPECT_TRUE(fs::is_directory(h.tmp / "out" / "clip"));
}

TEST(ExtractionJobTest, FailuresBeforeTheStreamAnswerTheirText) {
  Harness h;
  const fs::path clip = testing::make_colour_clip(h.tmp.path(), "clip.mp4", kThreeScenes, 32, 24);
  std::ofstream(h.tmp / "file") << "x";
  fs::create_directories(h.tmp / "blocked" / "clip");
  std::ofstream(h.tmp / "blocked" / "clip" / ".temp_raw_1x") << "x";
  struct Case {
    const char* name;
    fs::path video;
    fs::path base;
    std::uint32_t scale;
    const char* lang;
    std::string expected_prefix;
  };
  const std::vector<Case> cases = {
      {"probe fails", h.tmp / "missing.mp4", h.tmp / "out1", 1, "en",
       messages::translate(messages::kParseVideoFailed, "zh")},
      // A regular file has its frame pipe started beside the probe; it goes unread.
      {"probe fails on a plain file", h.tmp / "file", h.tmp / "out1", 1, "en",
       messages::translate(messages::kParseVideoFailed, "zh")},
      {"final_dir under a file, lang fr", clip, h.tmp / "file", 1, "fr",
       messages::translate(messages::kCreateDirFailed, "zh") + ": Not a directory"},
      {"raw_dir taken by a file", clip, h.tmp / "blocked", 2, "en",
       messages::translate(messages::kCreateTempDirFailed, "en") + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = h.request(c.video, "jpg", c.scale);
    request.output_base_dir = c.base.string();
    request.lang = c.lang;
    auto result = run_extraction(request, h.env);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with(c.expected_prefix)) << result.error();
  }
  EXPECT_FALSE(fs::exists(h.tmp / "out1"));  // The probe failed before any folder.
  EXPECT_TRUE(h.sink.payloads().empty());
  // Every FFmpeg started for these runs has been ended and reaped.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(ExtractionJobTest, MissingFfmpegFailsBeforeAnyFolder) {
  Harness h;
  auto result = [&] {
    testing::ScopedEnv no_ffmpeg("PATH", (h.tmp / "tools").string());
    return run_extraction(h.request(h.tmp / "clip.mp4"), h.env);
  }();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), messages::translate(messages::kFfmpegNotFound, "zh"));
  EXPECT_FALSE(fs::exists(h.tmp / "out"));
}

TEST(ExtractionJobTest, FileThatDecodesToNothingSucceedsEmpty) {
  Harness h;
  // The index is at the front and complete, the pictures themselves are cut off: the probe
  // reads the size, decoding yields nothing.
  testing::run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=32x24:r=15:d=2", "-c:v", "libx264",
                       "-movflags", "+faststart", (h.tmp / "full.mp4").string()});
  std::string bytes = testing::read_file(h.tmp / "full.mp4");
  bytes.resize(bytes.find("mdat") + 20);
  std::ofstream(h.tmp / "cut.mp4", std::ios::binary) << bytes;

  auto result = run_extraction(h.request(h.tmp / "cut.mp4", "jpg", 2), h.env);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_scenes, 0u);
  EXPECT_TRUE(result->frames.empty());
  // Only the announcement of the (empty) upscaling; the drain had no writer to report.
  const auto payloads = h.sink.payloads();
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0].status, ProgressStatus::kSaving);
  EXPECT_FALSE(payloads[0].current_timestamp.has_value());
  EXPECT_FALSE(payloads[0].current_frame_path.has_value());
  EXPECT_TRUE(fs::is_directory(h.tmp / "out" / "cut"));
}

TEST(ExtractionJobTest, PictureThatCannotBeWrittenKeepsItsRecord) {
  Harness h;
  testing::LogCapture log;
  const fs::path clip = testing::make_colour_clip(h.tmp.path(), "clip.mp4", kThreeScenes, 32, 24);
  // A folder occupies the second picture's name, so its write fails whoever runs the test.
  fs::create_directories(h.tmp / "out" / "clip" / "scene_002_00-00-02.07.jpg");
  auto result = run_extraction(h.request(clip), h.env);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_scenes, 3u);
  EXPECT_EQ(log.count(spdlog::level::err, "❌ 图片编码失败: "), 1u);
  std::size_t key_frame_events = 0;
  std::size_t saving_events = 0;
  for (const auto& p : h.sink.payloads()) {
    if (is_key_frame_event(p)) {
      ++key_frame_events;
      EXPECT_NE(p.current_frame, 31u);
    }
    if (p.status == ProgressStatus::kSaving) ++saving_events;
  }
  EXPECT_EQ(key_frame_events, 2u);
  EXPECT_EQ(saving_events, 3u);
}

TEST(ExtractionJobTest, ReadOnlyRawDirLosesPicturesNotTheRun) {
  Harness h;
  testing::LogCapture log;
  const fs::path clip = testing::make_colour_clip(h.tmp.path(), "clip.mp4", kThreeScenes, 32, 24);
  const fs::path final_dir = h.tmp / "out" / "clip";
  const fs::path raw_dir = final_dir / ".temp_raw_1x";
  fs::create_directories(raw_dir);
  // Everything writable but raw_dir, also for the unprivileged user the run becomes.
  for (const fs::path& dir : {h.tmp.path(), h.tmp / "out", final_dir}) {
    fs::permissions(dir, fs::perms::all, fs::perm_options::add);
  }
  fs::permissions(raw_dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                               fs::perms::others_exec);
  testing::AsOrdinaryUser ordinary;
  auto result = run_extraction(h.request(clip, "jpg", 2), h.env);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_scenes, 3u);
  EXPECT_EQ(log.count(spdlog::level::err, "❌ 图片编码失败: "), 3u);
}

}  // namespace
}  // namespace framora::extract
