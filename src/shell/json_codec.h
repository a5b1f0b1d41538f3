// The one place where the back end's records become the page's JSON: keys and their order
// are the page contract (snake case, fixed order).
#ifndef FRAMORA_SHELL_JSON_CODEC_H_
#define FRAMORA_SHELL_JSON_CODEC_H_

#include "extract/extraction_job.h"
#include "extract/progress.h"
#include "media/video_probe.h"
#include "shell/command_handler.h"

namespace framora::shell {

// path, name, frame_count, fps, duration, width, height.
Json to_json(const media::VideoInfo& info);

// video_name, current_frame, total_frames, scene_count, status, current_timestamp,
// current_frame_path (the last two null before the first key frame).
Json to_json(const extract::ProgressPayload& payload);

// scene_index, timestamp, path.
Json to_json(const extract::KeyFrameRecord& record);

// video_name, output_dir, frames, total_scenes.
Json to_json(const extract::ExtractionResult& result);

// Sends each payload to `events` as a kProgressEvent.
class EventProgressSink final : public extract::ProgressSink {
 public:
  // `events` must outlive the sink.
  explicit EventProgressSink(EventSink& events) : events_(events) {}
  void send(const extract::ProgressPayload& payload) override;

 private:
  EventSink& events_;
};

}  // namespace framora::shell

#endif  // FRAMORA_SHELL_JSON_CODEC_H_
