#include "media/frame_decoder.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "media/input_decoder.h"
#include "media/libav.h"
#include "media/picture_filter.h"

namespace framora::media {

namespace {

// What the decode thread hands over: the pictures decoded from one packet, or the end.
struct Decoded {
  std::vector<FramePtr> pictures;  // Not empty, except at the end.
  bool end = false;
  bool ended_normally = false;  // At the end: the filters are to be flushed.
  std::int64_t end_pts = 0;     // At the end: where the stream ends (stream time base).
};

}  // namespace

struct FrameDecoder::Impl {
  explicit Impl(std::string path) : path_(std::move(path)) {}

  // The decode thread's body: opens the file, then decodes until the end or a stop.
  void decode();
  // Waits until the queue has room, or a stop. False when stopping.
  bool wait_for_room();
  // Queues `item`. False when stopping.
  bool hand_over(Decoded item);
  // The next item of the queue, waiting for one.
  Decoded take();

  std::optional<RgbPicture> next_picture();
  void stop();

  const std::string path_;
  std::atomic<bool> stopping_{false};  // Also polled by the demuxer.

  std::mutex mutex_;
  std::condition_variable changed_;
  // -- protected by mutex_
  std::deque<Decoded> queue_;
  std::optional<StreamFacts> facts_;  // Set before the first picture is queued.

  // -- the caller's thread only
  std::optional<PictureFilter> filter_;
  FramePtr current_;  // The picture last delivered.
  bool ended_ = false;          // The end of the stream was taken from the queue.

  std::thread thread_;
};

void FrameDecoder::Impl::decode() {
  std::unique_ptr<InputDecoder> input = InputDecoder::open(path_, &stopping_);
  if (!input) {
    hand_over(Decoded{{}, true});
    return;
  }
  {
    std::lock_guard lock(mutex_);
    facts_ = input->facts();
  }
  std::vector<FramePtr> pictures;
  bool more = true;
  while (more && wait_for_room()) {
    more = input->step(pictures);
    if (!pictures.empty() && !hand_over(Decoded{std::move(pictures)})) return;
    pictures.clear();
  }
  Decoded end;
  end.end = true;
  end.ended_normally = input->ended_normally();
  if (end.ended_normally) end.end_pts = input->end_pts();
  input.reset();  // The decoder's threads and buffers go before the filters finish.
  hand_over(std::move(end));
}

bool FrameDecoder::Impl::wait_for_room() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return queue_.size() < kQueuedPackets || stopping_.load(std::memory_order_relaxed);
  });
  return !stopping_.load(std::memory_order_relaxed);
}

bool FrameDecoder::Impl::hand_over(Decoded item) {
  std::lock_guard lock(mutex_);
  if (stopping_.load(std::memory_order_relaxed)) return false;
  queue_.push_back(std::move(item));
  changed_.notify_all();
  return true;
}

Decoded FrameDecoder::Impl::take() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !queue_.empty(); });
  Decoded item = std::move(queue_.front());
  queue_.pop_front();
  if (!filter_ && facts_) filter_.emplace(*facts_);
  changed_.notify_all();
  return item;
}

std::optional<RgbPicture> FrameDecoder::Impl::next_picture() {
  current_.reset();  // Its buffer can take the next picture.
  for (;;) {
    if (filter_) {
      current_ = filter_->next_picture();
      if (current_) break;
      if (filter_->failed()) ended_ = true;
    }
    if (ended_) return std::nullopt;
    Decoded item = take();
    if (item.end) {
      ended_ = true;
      if (item.ended_normally && filter_) filter_->close(item.end_pts);
    } else if (!filter_->send(std::move(item.pictures))) {
      // The pipe's FFmpeg stops where its filters fail; what they gave before stays.
      ended_ = true;
      stop();
    }
  }
  return RgbPicture{current_->data[0], static_cast<std::uint32_t>(current_->width),
                    static_cast<std::uint32_t>(current_->height), current_->linesize[0]};
}

void FrameDecoder::Impl::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true, std::memory_order_relaxed);
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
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

std::optional<RgbPicture> FrameDecoder::next_picture() { return impl_->next_picture(); }

void FrameDecoder::stop() {
  impl_->stop();
  impl_->ended_ = true;
  impl_->filter_.reset();
  impl_->current_.reset();
}

}  // namespace framora::media
