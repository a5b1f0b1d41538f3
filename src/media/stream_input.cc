#include "media/stream_input.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace framora::media {

namespace {

// FFmpeg's own buffer size for files and pipes.
constexpr int kBufferBytes = 32768;
// How long one wait for data lasts before the stop request is looked at again.
constexpr int kPollMilliseconds = 20;

}  // namespace

bool is_stream_path(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

std::unique_ptr<StreamInput> StreamInput::open(const std::string& path,
                                               const std::atomic<bool>* stop) {
  // Non-blocking, so that a named pipe without a writer does not hold up the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::unique_ptr<StreamInput> input(new StreamInput(fd, stop));
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer == nullptr) return nullptr;
  input->context_ = avio_alloc_context(buffer, kBufferBytes, 0, input.get(), &StreamInput::read,
                                       nullptr, nullptr);
  if (input->context_ == nullptr) {
    av_free(buffer);
    return nullptr;
  }
  return input;
}

StreamInput::~StreamInput() {
  if (context_ != nullptr) {
    av_freep(&context_->buffer);
    avio_context_free(&context_);
  }
}

int StreamInput::read(void* self, unsigned char* buffer, int size) {
  auto& input = *static_cast<StreamInput*>(self);
  for (;;) {
    if (input.stop_ != nullptr && input.stop_->load(std::memory_order_relaxed)) {
      return AVERROR_EXIT;
    }
    pollfd ready = {input.fd_.get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, kPollMilliseconds);
    if (polled < 0 && errno != EINTR) return AVERROR(errno);
    if (polled <= 0) continue;
    const ssize_t got = ::read(input.fd_.get(), buffer, static_cast<std::size_t>(size));
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return AVERROR_EOF;
    if (errno != EAGAIN && errno != EINTR) return AVERROR(errno);
  }
}

}  // namespace framora::media
