// Background picture writers: encoding a key frame takes far longer than judging the next
// picture, so the run hands each key frame to a writer thread and reads on.
//
// At most six writes are outstanding (started and not yet collected); that bound also caps
// memory at six picture copies. A writer that finishes stays outstanding until the pool
// collects it, either inside submit() (one, when six are outstanding) or in drain() (all).
// Collection is in order of completion, not of submission. A write that fails is an ordinary
// end (the writer logs it); only a failure escaping the task counts as an abnormal end, and
// the two are reported apart. A write that fails for want of room is also kept (disk_full()),
// since every later picture would fail the same way and the run should stop and say so.
#ifndef FRAMORA_OUTPUT_FRAME_WRITER_POOL_H_
#define FRAMORA_OUTPUT_FRAME_WRITER_POOL_H_

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output/image_format.h"
#include "platform/mutex.h"

namespace framora::output {

// One picture to write; the task owns all of it and shares nothing with the caller.
struct FrameWriteTask {
  std::vector<std::uint8_t> pixels;  // RGB24, width × height × 3, rows top to bottom.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::filesystem::path path;  // Replaced when it exists.
  ImageKind image_format = ImageKind::kJpeg;
  // Called on the writer thread once the file is complete and in place, not after a failed
  // write. It should not throw: an escaping exception is an abnormal end of the task.
  std::function<void()> on_written;
};

// How a collected task ended.
struct WriterEnd {
  std::filesystem::path path;
  std::optional<std::string> abnormal;  // The failure's text when the task ended abnormally.
};

// The writers of one run. submit() and drain() are called from one thread (the run's); the
// writers run on threads of their own. REQUIRES: submit() only before drain(); drain() once.
class FrameWriterPool {
 public:
  static constexpr std::size_t kMaxOutstanding = 6;

  FrameWriterPool() = default;
  // Waits for any task still outstanding (without reporting it).
  ~FrameWriterPool();
  FrameWriterPool(const FrameWriterPool&) = delete;
  FrameWriterPool& operator=(const FrameWriterPool&) = delete;

  // Starts `task` on a writer thread and returns. When six tasks are outstanding it first
  // waits for whichever finishes first and collects it; an abnormal end is logged at Error.
  void submit(FrameWriteTask task);

  // Collects every outstanding task in order of completion, logging abnormal ends at Error,
  // and calls `on_collected` on the calling thread for each, normal or not.
  void drain(const std::function<void(const WriterEnd&)>& on_collected);

  // Tasks started and not yet collected.
  std::size_t outstanding() const EXCLUDES(mutex_);

  // Of those, the tasks that have finished and wait to be collected.
  std::size_t finished() const EXCLUDES(mutex_);

  // The system's message of the first write that failed for want of room (a full disk or
  // quota, or the size limit), or nothing. Sticky; may be asked at any time.
  std::optional<std::string> disk_full() const EXCLUDES(mutex_);

 private:
  struct Writer {
    std::thread thread;
    WriterEnd end;
  };
  using WriterList = std::list<Writer>;

  // Body of a writer thread.
  void run(WriterList::iterator writer, FrameWriteTask task) EXCLUDES(mutex_);
  // Waits for the next finished writer, joins its thread and returns how it ended.
  WriterEnd collect_next() EXCLUDES(mutex_);

  mutable platform::Mutex mutex_;
  platform::CondVar finished_changed_;     // Notified whenever finished_ grows.
  WriterList writers_ GUARDED_BY(mutex_);  // Outstanding writers.
  // Finished, not collected; in order of completion.
  std::deque<WriterList::iterator> finished_ GUARDED_BY(mutex_);
  std::optional<std::string> disk_full_ GUARDED_BY(mutex_);  // The first such failure.
};

}  // namespace framora::output

#endif  // FRAMORA_OUTPUT_FRAME_WRITER_POOL_H_
