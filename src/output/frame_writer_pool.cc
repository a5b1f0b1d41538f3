#include "output/frame_writer_pool.h"

#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

#include "output/image_file.h"

namespace framora::output {

namespace {

// Encodes and writes one picture; a failed write is logged here and ends the task normally.
// Answers the error text of a write that failed for want of room.
std::optional<std::string> write_picture(const FrameWriteTask& task) {
  bool no_room = false;
  auto written = write_image_file(task.path, task.image_format, task.pixels, task.width,
                                  task.height, &no_room);
  if (!written.ok()) {
    spdlog::error("❌ 图片编码失败: {}", written.error());
    if (no_room) return written.error();
    return std::nullopt;
  }
  if (task.on_written) task.on_written();
  return std::nullopt;
}

}  // namespace

FrameWriterPool::~FrameWriterPool() {
  while (outstanding() > 0) collect_next();
}

void FrameWriterPool::submit(FrameWriteTask task) {
  if (outstanding() >= kMaxOutstanding) {
    const WriterEnd end = collect_next();
    if (end.abnormal) spdlog::error("❌ [后台 IO] 线程异常: {}", *end.abnormal);
  }
  platform::MutexLock lock(mutex_);
  auto writer = writers_.insert(writers_.end(), Writer{});
  writer->end.path = task.path;
  try {
    writer->thread = std::thread(&FrameWriterPool::run, this, writer, std::move(task));
  } catch (const std::exception& error) {
    // No thread for it: the task ends abnormally without having run.
    writer->end.abnormal = error.what();
    finished_.push_back(writer);
  }
}

void FrameWriterPool::drain(const std::function<void(const WriterEnd&)>& on_collected) {
  while (outstanding() > 0) {
    const WriterEnd end = collect_next();
    if (end.abnormal) spdlog::error("❌ [严重错误] 异步写盘线程池崩溃: {}", *end.abnormal);
    on_collected(end);
  }
}

std::size_t FrameWriterPool::outstanding() const {
  platform::MutexLock lock(mutex_);
  return writers_.size();
}

std::size_t FrameWriterPool::finished() const {
  platform::MutexLock lock(mutex_);
  return finished_.size();
}

std::optional<std::string> FrameWriterPool::disk_full() const {
  platform::MutexLock lock(mutex_);
  return disk_full_;
}

void FrameWriterPool::run(WriterList::iterator writer, FrameWriteTask task) {
  std::optional<std::string> abnormal;
  std::optional<std::string> no_room;
  try {
    no_room = write_picture(task);
  } catch (const std::exception& error) {
    abnormal = error.what();
  } catch (...) {
    abnormal = "unknown exception";
  }
  // The picture copy goes now rather than at collection, which may come much later.
  task = FrameWriteTask{};
  platform::MutexLock lock(mutex_);
  if (no_room && !disk_full_) disk_full_ = std::move(no_room);
  writer->end.abnormal = std::move(abnormal);
  finished_.push_back(writer);
  finished_changed_.notify_all();
}

WriterEnd FrameWriterPool::collect_next() {
  std::thread thread;
  WriterEnd end;
  {
    platform::MutexLock lock(mutex_);
    while (finished_.empty()) finished_changed_.wait(mutex_);
    const auto writer = finished_.front();
    finished_.pop_front();
    thread = std::move(writer->thread);
    end = std::move(writer->end);
    writers_.erase(writer);
  }
  // The writer has only its return left to do.
  if (thread.joinable()) thread.join();
  return end;
}

}  // namespace framora::output
