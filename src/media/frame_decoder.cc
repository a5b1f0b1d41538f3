#include "media/frame_decoder.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "media/input_decoder.h"
#include "media/libav.h"
#include "media/picture_filter.h"
#include "platform/mutex.h"

namespace framora::media {
namespace {

// How often a caller waiting for a picture asks its stop request.
constexpr std::chrono::milliseconds kStopPollInterval{platform::kStopPollIntervalMs};

}  // namespace

struct FrameDecoder::Impl {
  explicit Impl(std::string path) : path_(std::move(path)) {}

  // The decode thread's body: opens the file, then decodes and filters until the end or a
  // stop, handing each picture of the pipe over in order, and the end after the last.
  void decode();
  void decode_pictures();
  // Waits until the queue has room, or a stop. False when stopping.
  bool wait_for_room() REQUIRES(mutex_);
  bool has_room() EXCLUDES(mutex_);
  // Hands the pictures `filter` has ready over, one by one as the queue has room. False
  // when stopping.
  bool hand_over_ready(PictureFilter& filter);
  // Queues `picture` (nothing: the end), waiting while the queue is full. False when
  // stopping.
  bool hand_over(std::optional<PipePicture> picture) EXCLUDES(mutex_);
  // The next item of the queue, waiting for one; nothing when `stop` answers true first.
  std::optional<PipePicture> take(const platform::StopRequest& stop_request) EXCLUDES(mutex_);

  std::optional<RgbPicture> next_picture(const platform::StopRequest& stop_request);
  void stop() EXCLUDES(mutex_);

  const std::string path_;
  std::atomic<bool> stopping_{false};  // Also polled by the demuxer.

  platform::Mutex mutex_;
  platform::CondVar changed_;  // The queue changed, or stopping_ was set.
  std::deque<std::optional<PipePicture>> queue_ GUARDED_BY(mutex_);  // Nothing marks the end.

  // -- the caller's thread only
  RgbConverter converter_;
  FramePtr current_;    // The picture last delivered.
  bool ended_ = false;  // The end of the stream was taken from the queue, or a stop.

  std::thread thread_;
};

void FrameDecoder::Impl::decode() {
  // Nothing below throws on purpose; running out of memory ends the stream, as it ends the
  // pipe's FFmpeg.
  try {
    decode_pictures();
  } catch (const std::exception&) {
    hand_over(std::nullopt);
  }
}

void FrameDecoder::Impl::decode_pictures() {
  std::unique_ptr<InputDecoder> input = InputDecoder::open(path_, &stopping_);
  if (!input) {
    hand_over(std::nullopt);
    return;
  }
  PictureFilter filter(input->facts());
  std::vector<FramePtr> pictures;
  bool more = true;
  // Decoding runs a queue's length ahead of the caller, no further: the next packet is read only
  // when the queue has room.
  while (more && has_room()) {
    more = input->step(pictures);
    if (!pictures.empty() && !filter.send(std::move(pictures))) {
      // The pipe's FFmpeg stops where its filters fail; what they gave before stays.
      more = false;
    } else if (!more && input->ended_normally()) {
      filter.close(input->end_pts());
    }
    pictures.clear();
    if (!hand_over_ready(filter)) return;
  }
  spdlog::debug("decoder: {} of the stream's {} pictures decoded", input->tally().decoded,
                input->tally().pictures);
  input.reset();  // The decoder's threads and buffers go before the last pictures are taken.
  hand_over(std::nullopt);
}

bool FrameDecoder::Impl::wait_for_room() {
  while (queue_.size() >= kQueuedPictures && !stopping_.load(std::memory_order_relaxed)) {
    changed_.wait(mutex_);
  }
  return !stopping_.load(std::memory_order_relaxed);
}

bool FrameDecoder::Impl::has_room() {
  platform::MutexLock lock(mutex_);
  return wait_for_room();
}

bool FrameDecoder::Impl::hand_over_ready(PictureFilter& filter) {
  while (std::optional<PipePicture> picture = filter.take()) {
    if (!hand_over(std::move(picture))) return false;
  }
  return !stopping_.load(std::memory_order_relaxed);
}

bool FrameDecoder::Impl::hand_over(std::optional<PipePicture> picture) {
  platform::MutexLock lock(mutex_);
  if (!wait_for_room()) return false;
  queue_.push_back(std::move(picture));
  changed_.notify_all();
  return true;
}

std::optional<PipePicture> FrameDecoder::Impl::take(const platform::StopRequest& stop_request) {
  platform::MutexLock lock(mutex_);
  while (queue_.empty()) {
    if (!stop_request) {
      changed_.wait(mutex_);
    } else if (!changed_.wait_for(mutex_, kStopPollInterval) && stop_request()) {
      break;  // Asked only once a whole interval passed with nothing to take.
    }
  }
  std::optional<PipePicture> picture;
  if (!queue_.empty()) {
    picture = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
  }
  return picture;
}

std::optional<RgbPicture> FrameDecoder::Impl::next_picture(
    const platform::StopRequest& stop_request) {
  current_.reset();  // Its buffer can take the next picture.
  if (ended_) return std::nullopt;
  std::optional<PipePicture> picture = take(stop_request);
  if (picture) current_ = converter_.convert(std::move(*picture));
  if (!current_) {
    // The end, or a conversion that failed, where the pipe's FFmpeg would have stopped.
    ended_ = true;
    stop();
    return std::nullopt;
  }
  return RgbPicture{current_->data[0], static_cast<std::uint32_t>(current_->width),
                    static_cast<std::uint32_t>(current_->height), current_->linesize[0]};
}

void FrameDecoder::Impl::stop() {
  {
    platform::MutexLock lock(mutex_);
    stopping_.store(true, std::memory_order_relaxed);
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  platform::MutexLock lock(mutex_);
  queue_.clear();
}

Result<std::unique_ptr<FrameDecoder>> FrameDecoder::start(const std::string& video_path) {
  auto impl = std::make_unique<Impl>(video_path);
  try {
    impl->thread_ = std::thread(&Impl::decode, impl.get());
  } catch (const std::system_error& error) {
    return fail(error.code().message());
  }
  return std::unique_ptr<FrameDecoder>(new FrameDecoder(std::move(impl)));
}

FrameDecoder::FrameDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FrameDecoder::~FrameDecoder() { impl_->stop(); }

std::optional<RgbPicture> FrameDecoder::next_picture(const platform::StopRequest& stop) {
  return impl_->next_picture(stop);
}

void FrameDecoder::stop() {
  impl_->stop();
  impl_->ended_ = true;
  impl_->current_.reset();
}

}  // namespace framora::media
