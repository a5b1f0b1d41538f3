// One extraction run: a video in, one picture per scene out.
//
// The run probes the video, prepares its folders, reads pictures from the frame source of
// its engine (frame_engine.h), asks the scene detector about each, hands key frames to the
// writer pool (at most six in flight), reports progress, drains the writers, enlarges the
// pictures for scales 2 to 4, and returns the list of scenes. A cancelled run still succeeds
// with what it found. Knows nothing of JSON or the window: the front ends translate.
#ifndef FRAMORA_EXTRACT_EXTRACTION_JOB_H_
#define FRAMORA_EXTRACT_EXTRACTION_JOB_H_

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "extract/frame_engine.h"
#include "extract/request_limits.h"
#include "platform/paths.h"
#include "platform/result.h"

namespace framora::extract {

class FolderGrant;
class ProgressSink;

// What the page (or the command line) asks for. No field is validated beyond its type; the
// defaults and the ranges the front ends offer are in request_limits.h.
struct ExtractionRequest {
  std::string video_path;       // Passed to the probe and FFmpeg unchanged.
  std::string output_base_dir;  // The run's folder is created under it.
  // Sensitivity T of the scene detector; used as it is, never clamped.
  float scene_threshold = kSceneThreshold.default_value;
  // Minimum pictures between key frames (M).
  std::uint32_t min_scene_frames = kMinSceneFrames.default_value;
  // 2 or more enlarges (4 at most in the front ends); 0 and 1 keep the video's size.
  std::uint32_t scale_factor = kScaleFactor.default_value;
  // Parsed from the page's or the command line's text with output::image_kind(), where the
  // request comes in; carried as it is from there to the writers and the upscaler.
  output::ImageKind image_format = kDefaultImageFormat;
  std::string lang;  // "zh" or "en" selects the error language; anything else gives "zh".
};

// One saved scene.
struct KeyFrameRecord {
  std::uint32_t scene_index = 0;  // 1 for the first key frame.
  double timestamp = 0.0;         // frame_number / 15, seconds.
  std::string path;               // The picture's final location (under final_dir).
  // The picture's number in the 15-per-second stream, 1 for the first. Carried for the front
  // ends that show it; the page's answer has the timestamp only.
  std::uint64_t frame_number = 0;
};

struct ExtractionResult {
  std::string video_name;
  std::string output_dir;              // final_dir as text.
  std::vector<KeyFrameRecord> frames;  // In scene order.
  std::uint32_t total_scenes = 0;      // frames.size().
};

// The process-wide cancel request: set by `cancel_extraction`, cleared when a run starts,
// read at the run's check points. Relaxed atomic; carries no other data. Thread-safe.
// One run at a time holds a flag (claim()), so a cancel reaches the one run in progress and
// no run starting beside it can clear that cancel.
class CancelFlag {
 public:
  void set() { flag_.store(true, std::memory_order_relaxed); }
  void clear() { flag_.store(false, std::memory_order_relaxed); }
  bool is_set() const { return flag_.load(std::memory_order_relaxed); }

  // Takes the flag for a run: false while another run holds it. REQUIRES: release() once
  // after a claim() that answered true.
  bool claim() { return !claimed_.exchange(true, std::memory_order_acquire); }
  void release() { claimed_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> flag_{false};
  std::atomic<bool> claimed_{false};  // A run holds the flag.
};

// The one flag of this process.
CancelFlag& process_cancel_flag();

// What a run needs from its surroundings. Pointers are borrowed and must outlive the run.
struct JobEnvironment {
  ProgressSink* progress = nullptr;  // Required.
  CancelFlag* cancel = nullptr;      // Required.
  FolderGrant* grant = nullptr;      // Optional: told the run's folder before it writes.
  // Where FFmpeg and the upscaler are looked for (the running program's folders by default).
  platform::ProgramDirs dirs;
  // What decodes the pictures; both engines give the same ones.
  FrameEngine engine = kDefaultFrameEngine;

  // The environment of the running program, with the process-wide cancel flag and the
  // engine that FRAMORA_ENGINE names.
  static JobEnvironment of_this_process(ProgressSink* progress);
};

// Runs one extraction to its end on the calling thread and returns its result, or the error
// text of a failure before the first picture was read (FFmpeg not found, probe failed, a
// folder that cannot be created, FFmpeg that cannot be started), or of a full disk: a picture
// that could not be written for want of room stops the run like a cancel (the pictures
// written before stay whole, raw_dir stays) and it answers the `image_encode_error` text,
// ": " and the system's message. A run cancelled while the probe still waits (on a named pipe
// that sends nothing, say) ends FFmpeg and succeeds with no record, its folders made.
// A second run with the same cancel flag while one is in progress fails at once with the
// `extraction_running` text, leaving the flag alone. Error texts of the run itself are in
// the request's language.
Result<ExtractionResult> run_extraction(const ExtractionRequest& request, JobEnvironment& env);

}  // namespace framora::extract

#endif  // FRAMORA_EXTRACT_EXTRACTION_JOB_H_
