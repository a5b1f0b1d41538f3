// Reading a video from something other than a regular file (a named pipe, a device), so
// that stopping the decode thread never waits on a read that may not return.
//
// FFmpeg's own file reader blocks in open() until a named pipe has a writer and in read()
// until data comes, and nothing interrupts it; an FFmpeg child can be killed there, a
// thread cannot. This reader opens without blocking and waits for data in short polls that
// look at the stop request in between, otherwise reading like FFmpeg's reader (no seeking,
// the end of the input when the writer closes).
#ifndef FRAMORA_MEDIA_STREAM_INPUT_H_
#define FRAMORA_MEDIA_STREAM_INPUT_H_

#include <atomic>
#include <memory>
#include <string>

#include "platform/file.h"

struct AVIOContext;

namespace framora::media {

// Whether `path` names something on disk that is not a regular file.
bool is_stream_path(const std::string& path);

// One open stream and its I/O context. Not copyable or movable: the context points at it.
class StreamInput {
 public:
  // Opens `path` for reading. Null when it cannot be opened. `stop` must outlive the input.
  static std::unique_ptr<StreamInput> open(const std::string& path, const std::atomic<bool>* stop);
  ~StreamInput();
  StreamInput(const StreamInput&) = delete;
  StreamInput& operator=(const StreamInput&) = delete;

  // The context to give the demuxer (as its `pb`); owned by this input, which must outlive
  // the demuxer.
  AVIOContext* context() const { return context_; }

 private:
  StreamInput(int fd, const std::atomic<bool>* stop) : fd_(fd), stop_(stop) {}
  static int read(void* self, unsigned char* buffer, int size);

  const platform::UniqueFd fd_;
  const std::atomic<bool>* const stop_;
  AVIOContext* context_ = nullptr;
};

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_STREAM_INPUT_H_
