#include "extract/extraction_job.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <spdlog/spdlog.h>

#include "extract/folder_grant.h"
#include "extract/frame_engine.h"
#include "extract/progress.h"
#include "extract/scene_detector.h"
#include "media/ffmpeg_commands.h"
#include "media/ffmpeg_locator.h"
#include "media/video_probe.h"
#include "messages/message_catalogue.h"
#include "output/frame_writer_pool.h"
#include "output/image_format.h"
#include "output/output_folders.h"
#include "output/upscale_stage.h"
#include "platform/memory.h"
#include "platform/paths.h"

namespace framora::extract {

namespace {

constexpr double kFramesPerSecond = media::kPipeFramesPerSecond;

// The run's language: "zh" or "en" as asked, Chinese for anything else.
std::string run_language(const std::string& lang) {
  return lang == "zh" || lang == "en" ? lang : "zh";
}

// max(duration × 15, 1) as a count, truncated; beyond the range, the largest count.
std::uint64_t total_estimate(double duration) {
  const double estimate = duration * kFramesPerSecond;
  if (!(estimate >= 1.0)) return 1;  // Also a duration that is not a number.
  if (estimate >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(estimate);
}

// The run after its preparation: everything it owns while streaming and draining.
class ExtractionJob {
 public:
  ExtractionJob(const ExtractionRequest& request, JobEnvironment& env, std::string language,
                media::VideoInfo video, output::OutputFolders folders,
                std::unique_ptr<FrameSource> source)
      : request_(request),
        env_(env),
        language_(std::move(language)),
        video_(std::move(video)),
        folders_(std::move(folders)),
        source_(std::move(source)),
        estimate_(total_estimate(video_.duration)),
        detector_({request.scene_threshold, request.min_scene_frames}) {}

  // Streams, drains the writers, enlarges when asked, and answers; fails only when the disk
  // filled up.
  Result<ExtractionResult> run();

 private:
  // Reads and judges pictures until the end of the stream, a cancel or a full disk; true
  // when stopped early.
  bool stream();
  void hand_over_key_frame(const Frame& frame);
  void send_reading_event(std::uint64_t frame_number);
  void drain_writers();
  Result<void> upscale();
  // The run's error for a picture that could not be written for want of room.
  Failure disk_full(const std::string& system_message) const;

  // A payload carrying the latest key frame, with the other fields to fill in.
  ProgressPayload payload(ProgressStatus status, std::uint64_t current_frame,
                          std::uint64_t total_frames, std::uint32_t scene_count) const;
  std::uint32_t scene_count() const { return static_cast<std::uint32_t>(records_.size()); }

  const ExtractionRequest& request_;
  JobEnvironment& env_;
  const std::string language_;  // "zh" or "en".
  const media::VideoInfo video_;
  const output::OutputFolders folders_;
  std::unique_ptr<FrameSource> source_;  // Present while streaming.
  std::uint64_t frames_read_ = 0;        // Set when the stream has ended.
  const std::uint64_t estimate_;
  SceneDetector detector_;
  output::FrameWriterPool writers_;
  std::vector<KeyFrameRecord> records_;
  // The latest key frame, copied into every event; absent before the first.
  std::optional<double> latest_timestamp_;
  std::optional<std::string> latest_display_path_;
};

Result<ExtractionResult> ExtractionJob::run() {
  if (env_.grant != nullptr) env_.grant->allow(folders_.final_dir);
  if (stream()) {
    source_->stop();
    if (!writers_.disk_full()) spdlog::warn("⚠️ 任务被用户取消");
  }
  // The stream has ended or been stopped: its decoder (or FFmpeg child) and its pictures go
  // now rather than after the drain and the upscaling.
  frames_read_ = source_->frame_number();
  source_.reset();
  spdlog::info("💾 视频流已干涸，等待底层 IO 队列清空...");
  drain_writers();
  // Like a cancel, a full disk skips the upscaling: the pictures stay in raw_dir.
  if (auto full = writers_.disk_full()) return disk_full(*full);
  if (request_.scale_factor > 1 && !env_.cancel->is_set()) {
    if (auto upscaled = upscale(); !upscaled) return disk_full(upscaled.error());
  }

  ExtractionResult result;
  result.video_name = video_.name;
  result.output_dir = platform::path_to_text(folders_.final_dir);
  result.total_scenes = scene_count();
  result.frames = std::move(records_);
  return result;
}

bool ExtractionJob::stream() {
  for (;;) {
    if (env_.cancel->is_set() || writers_.disk_full()) return true;
    const std::optional<Frame> frame = source_->next_frame();
    // The source also ends when a cancel finds FFmpeg gone quiet.
    if (!frame) return env_.cancel->is_set();
    if (detector_.observe(frame->rgb, video_.width, video_.height, frame->number)) {
      hand_over_key_frame(*frame);
    } else if (frame->number % media::kPipeFramesPerSecond == 0) {
      send_reading_event(frame->number);
    }
  }
}

void ExtractionJob::hand_over_key_frame(const Frame& frame) {
  const std::uint32_t scene_index = scene_count() + 1;
  const double timestamp = static_cast<double>(frame.number) / kFramesPerSecond;
  const std::string file_name =
      output::scene_file_name(scene_index, timestamp, output::extension_of(request_.image_format));
  const std::filesystem::path path = folders_.write_dir() / file_name;
  spdlog::info("🎬 命中关键帧 [{}]，推入后台存储队列...", file_name);

  latest_timestamp_ = timestamp;
  latest_display_path_ = platform::display_path(path);

  output::FrameWriteTask task;
  task.pixels.assign(frame.rgb.begin(), frame.rgb.end());
  task.width = video_.width;
  task.height = video_.height;
  task.path = path;
  task.image_format = request_.image_format;
  task.on_written = [sink = env_.progress,
                     event = payload(ProgressStatus::kProcessing, frame.number,
                                     std::max(frame.number, estimate_), scene_index)] {
    sink->send(event);
  };
  writers_.submit(std::move(task));

  records_.push_back(KeyFrameRecord{scene_index, timestamp,
                                    platform::path_to_text(folders_.final_dir / file_name),
                                    frame.number});
}

void ExtractionJob::send_reading_event(std::uint64_t frame_number) {
  env_.progress->send(payload(ProgressStatus::kProcessing, frame_number,
                              std::max(frame_number, estimate_), scene_count()));
}

void ExtractionJob::drain_writers() {
  const std::uint64_t last = std::max(frames_read_, estimate_);
  writers_.drain([&](const output::WriterEnd& /*end*/) {
    env_.progress->send(payload(ProgressStatus::kSaving, last, last, scene_count()));
  });
}

Result<void> ExtractionJob::upscale() {
  env_.progress->send(payload(ProgressStatus::kSaving, estimate_, estimate_, scene_count()));
  spdlog::info("⏳ 启动显卡 AI 集群，执行批量超分重构 ({}x 模型)...", request_.scale_factor);
  return output::run_upscale_stage(folders_, request_.scale_factor, request_.image_format,
                                   env_.dirs, [cancel = env_.cancel] { return cancel->is_set(); });
}

Failure ExtractionJob::disk_full(const std::string& system_message) const {
  return fail(messages::translate(messages::kImageEncodeError, language_) + ": " + system_message);
}

ProgressPayload ExtractionJob::payload(ProgressStatus status, std::uint64_t current_frame,
                                       std::uint64_t total_frames,
                                       std::uint32_t scene_count) const {
  ProgressPayload payload;
  payload.video_name = video_.name;
  payload.current_frame = current_frame;
  payload.total_frames = total_frames;
  payload.scene_count = scene_count;
  payload.status = status;
  payload.current_timestamp = latest_timestamp_;
  payload.current_frame_path = latest_display_path_;
  return payload;
}

// A run cancelled before the probe could say what the video is. It ends as one cancelled just
// after the probe would: its folders made, nothing read.
Result<ExtractionResult> cancelled_while_probing(const ExtractionRequest& request,
                                                 const std::string& language) {
  ExtractionResult result;
  result.video_name = media::video_name(request.video_path);
  auto folders = output::OutputFolders::prepare(platform::path_from_text(request.output_base_dir),
                                                result.video_name, request.scale_factor, language);
  if (!folders.ok()) return fail(folders.error());
  spdlog::warn("⚠️ 任务被用户取消");
  result.output_dir = platform::path_to_text(folders->final_dir);
  return result;
}

// The preparation, where every failure of a run happens, then the run itself.
Result<ExtractionResult> start_and_run(const ExtractionRequest& request, JobEnvironment& env) {
  spdlog::info("🚀 任务启动：初始化跨平台全内存异步流水线...");
  env.cancel->clear();

  auto ffmpeg = media::locate_ffmpeg(env.dirs);
  if (!ffmpeg.ok()) return fail(ffmpeg.error());
  const std::string language = run_language(request.lang);
  const platform::StopRequest cancelled = [cancel = env.cancel] { return cancel->is_set(); };
  // Decoding starts before the probe when it can: the frame pipe's FFmpeg spends a good
  // tenth of a second loading its libraries, the in-process decoder opening the file, and
  // both then decode ahead while the probe runs. A regular file can be read twice at once,
  // so its decoding starts now; its outcome is looked at only where it would otherwise
  // start, so the errors and their order stay the same, and a run that fails before then
  // drops it unread. Other inputs (a named pipe, a device) may be readable once only and
  // keep the plain order.
  std::optional<Result<std::unique_ptr<FrameSource>>> early_frames;
  std::error_code not_a_file;
  if (std::filesystem::is_regular_file(platform::path_from_text(request.video_path), not_a_file)) {
    early_frames = start_frame_source(env.engine, *ffmpeg, request.video_path, language, cancelled);
  }

  auto video = media::probe_video(*ffmpeg, request.video_path, cancelled);
  if (!video.ok()) {
    if (env.cancel->is_set()) return cancelled_while_probing(request, language);
    return fail(video.error());
  }
  auto folders = output::OutputFolders::prepare(platform::path_from_text(request.output_base_dir),
                                                video->name, request.scale_factor, language);
  if (!folders.ok()) return fail(folders.error());
  auto started = early_frames ? std::move(*early_frames)
                              : start_frame_source(env.engine, *ffmpeg, request.video_path,
                                                   language, cancelled);
  if (!started.ok()) return fail(started.error());
  std::unique_ptr<FrameSource> source = std::move(started).value();
  source->open(video->width, video->height);

  ExtractionJob job(request, env, language, std::move(video).value(), std::move(folders).value(),
                    std::move(source));
  return job.run();
}

// Holds a cancel flag for one run.
class CancelFlagClaim {
 public:
  explicit CancelFlagClaim(CancelFlag& flag) : flag_(flag), held_(flag.claim()) {}
  ~CancelFlagClaim() {
    if (held_) flag_.release();
  }
  CancelFlagClaim(const CancelFlagClaim&) = delete;
  CancelFlagClaim& operator=(const CancelFlagClaim&) = delete;

  bool held() const { return held_; }

 private:
  CancelFlag& flag_;
  const bool held_;
};

}  // namespace

CancelFlag& process_cancel_flag() {
  static CancelFlag flag;
  return flag;
}

JobEnvironment JobEnvironment::of_this_process(ProgressSink* progress) {
  JobEnvironment env;
  env.progress = progress;
  env.cancel = &process_cancel_flag();
  env.dirs = platform::ProgramDirs::of_this_process();
  env.engine = frame_engine_from_environment();
  return env;
}

Result<ExtractionResult> run_extraction(const ExtractionRequest& request, JobEnvironment& env) {
  platform::map_large_blocks_directly();  // Pictures freed go back to the system.
  // One run per flag: a second one would clear the first one's cancel, and two runs of one
  // video would share its folders.
  CancelFlagClaim claim(*env.cancel);
  if (!claim.held()) {
    return fail(messages::translate(messages::kExtractionRunning, run_language(request.lang)));
  }
  // Nothing below throws on purpose; an allocation failure is the one thing that can.
  try {
    return start_and_run(request, env);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

}  // namespace framora::extract
