// Progress of a run as the page sees it: the payload of the progress event and the sink that
// carries it out of the run. The front ends name the event; the run only reports.
#ifndef FRAMORA_EXTRACT_PROGRESS_H_
#define FRAMORA_EXTRACT_PROGRESS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace framora::extract {

enum class ProgressStatus { kProcessing, kSaving };

// "processing" or "saving".
const char* status_text(ProgressStatus status);

// One progress report. The page's JSON form has these seven keys in this order.
struct ProgressPayload {
  std::string video_name;
  std::uint64_t current_frame = 0;
  std::uint64_t total_frames = 0;
  std::uint32_t scene_count = 0;
  ProgressStatus status = ProgressStatus::kProcessing;
  std::optional<double> current_timestamp;        // Seconds; null before the first key frame.
  std::optional<std::string> current_frame_path;  // Display path; null before the first.
};

// Where a run's events go. Implementations are thread-safe (the run and its writers send
// concurrently), never block for long, and drop what they cannot deliver: sending never
// fails the run.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void send(const ProgressPayload& payload) = 0;
};

}  // namespace framora::extract

#endif  // FRAMORA_EXTRACT_PROGRESS_H_
