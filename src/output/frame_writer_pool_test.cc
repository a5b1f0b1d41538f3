#include "output/frame_writer_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output/image_file.h"
#include "platform/mutex.h"
#include "testing/test_support.h"

namespace framora::output {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Holds writers inside their on_written callback until the test lets each one go, and
// records the order in which they finish.
class Gates {
 public:
  // The callback of writer `id`: waits for its gate, then records that it finished.
  std::function<void()> callback(int id) {
    return [this, id] {
      platform::MutexLock lock(mutex_);
      while (!open_.contains(id)) changed_.wait(mutex_);
      finished_.push_back(id);
      changed_.notify_all();
    };
  }
  void open(int id) {
    platform::MutexLock lock(mutex_);
    open_.insert(id);
    changed_.notify_all();
  }
  // Waits at most `limit` for `id` to finish; whether it did.
  bool wait_finished(int id, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    platform::MutexLock lock(mutex_);
    while (std::find(finished_.begin(), finished_.end(), id) == finished_.end()) {
      const auto left = give_up - std::chrono::steady_clock::now();
      if (left <= left.zero()) return false;
      changed_.wait_for(mutex_, left);
    }
    return true;
  }
  std::vector<int> finished() {
    platform::MutexLock lock(mutex_);
    return finished_;
  }

 private:
  platform::Mutex mutex_;
  platform::CondVar changed_;
  std::set<int> open_ GUARDED_BY(mutex_);
  std::vector<int> finished_ GUARDED_BY(mutex_);
};

FrameWriteTask task(const fs::path& path, std::string format = "jpg",
                    std::function<void()> on_written = {}) {
  FrameWriteTask t;
  t.width = 8;
  t.height = 6;
  t.pixels.assign(8 * 6 * 3, 0);
  for (std::size_t i = 0; i < t.pixels.size(); ++i) t.pixels[i] = static_cast<std::uint8_t>(i);
  t.path = path;
  t.image_format = image_kind(format);
  t.on_written = std::move(on_written);
  return t;
}

std::string name_of(int id) { return "scene_" + std::to_string(id) + ".jpg"; }

TEST(FrameWriterPoolTest, SeventhWaitsForTheFirstWriterToFinishWhicheverItIs) {
  testing::TempDir tmp;
  Gates gates;
  FrameWriterPool pool;
  for (int id = 1; id <= 6; ++id) pool.submit(task(tmp / name_of(id), "jpg", gates.callback(id)));
  EXPECT_EQ(pool.outstanding(), 6u);

  // The seventh writer records how many of the first six had finished when it ran. A pool
  // that started it at once lets it run while all six are still held, and it is then let go
  // after a bounded wait so that the test ends either way.
  std::size_t finished_before_seventh = 99;
  std::thread releaser([&] {
    gates.wait_finished(7, std::chrono::milliseconds(300));
    gates.open(4);
  });
  pool.submit(task(tmp / name_of(7), "jpg", [&] {
    finished_before_seventh = gates.finished().size();
    gates.callback(7)();
  }));
  gates.open(7);
  // Bounded waits: a pool that never reports a finished writer fails here, and the test
  // goes on opening every gate, so that the pool can still be drained.
  EXPECT_TRUE(testing::wait_until([&] { return pool.finished() >= 1; }));
  releaser.join();
  EXPECT_EQ(finished_before_seventh, 1u);
  // submit() collected exactly one writer: the fourth, the only one that had finished.
  EXPECT_EQ(pool.outstanding(), 6u);
  EXPECT_THAT(gates.finished(), ElementsAre(4, 7));

  // The rest finish in an order of our choosing; the drain collects them in that order.
  std::size_t finished = 1;
  for (int id : {2, 6, 5, 1, 3}) {
    gates.open(id);
    ++finished;
    EXPECT_TRUE(testing::wait_until([&] { return pool.finished() >= finished; })) << id;
  }
  std::vector<fs::path> collected;
  pool.drain([&](const WriterEnd& end) {
    EXPECT_FALSE(end.abnormal.has_value());
    collected.push_back(end.path);
  });
  EXPECT_EQ(pool.outstanding(), 0u);
  std::vector<fs::path> expected;
  for (int id : {7, 2, 6, 5, 1, 3}) expected.push_back(tmp / name_of(id));
  EXPECT_THAT(collected, ElementsAreArray(expected));
  for (int id = 1; id <= 7; ++id) EXPECT_TRUE(fs::exists(tmp / name_of(id))) << id;
}

TEST(FrameWriterPoolTest, WritesByTheFormatRuleReplacingAnExistingFileAndLeavesNoTemporary) {
  testing::TempDir tmp;
  std::ofstream(tmp / "a.png") << "old contents";
  FrameWriterPool pool;
  std::atomic<int> written = 0;  // Bumped by the writers, each on its own thread.
  pool.submit(task(tmp / "a.png", "png", [&] { ++written; }));
  pool.submit(task(tmp / "b.jpg", "JPG", [&] { ++written; }));
  pool.submit(task(tmp / "c.webp", "webp", [&] { ++written; }));
  int saving = 0;
  pool.drain([&](const WriterEnd&) { ++saving; });
  EXPECT_EQ(written, 3);
  EXPECT_EQ(saving, 3);

  const auto magic = [&](const char* name) { return testing::read_file(tmp / name).substr(0, 4); };
  EXPECT_EQ(magic("a.png"), "\x89PNG");
  EXPECT_EQ(magic("b.jpg").substr(0, 3), "\xFF\xD8\xFF");  // "JPG" is not "png"/"webp": JPEG.
  EXPECT_EQ(magic("c.webp"), "RIFF");
  auto decoded = read_image_file(tmp / "c.webp");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->width, 8u);
  EXPECT_EQ(decoded->pixels, task(tmp / "x", "webp").pixels);  // Lossless.

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tmp.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("a.png", "b.jpg", "c.webp"));
}

TEST(FrameWriterPoolTest, FailedWriteIsLoggedAndIsAnOrdinaryEnd) {
  testing::TempDir tmp;
  testing::LogCapture log;
  FrameWriterPool pool;
  bool sent = false;
  pool.submit(task(tmp / "missing-folder" / "a.jpg", "jpg", [&] { sent = true; }));
  std::vector<WriterEnd> ends;
  pool.drain([&](const WriterEnd& end) { ends.push_back(end); });
  EXPECT_FALSE(sent);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_FALSE(ends[0].abnormal.has_value());
  EXPECT_EQ(log.count(spdlog::level::err, "❌ 图片编码失败: "), 1u);
  EXPECT_FALSE(log.contains(spdlog::level::err, "线程"));
}

TEST(FrameWriterPoolTest, AbnormalEndsAreLoggedByWhereTheyAreCollected) {
  testing::TempDir tmp;
  testing::LogCapture log;
  Gates gates;
  FrameWriterPool pool;
  const auto thrower = [] { throw std::runtime_error("boom"); };
  // The first ends abnormally at once; five more are held, so the seventh submit() has to
  // collect the first.
  pool.submit(task(tmp / name_of(1), "jpg", thrower));
  for (int id = 2; id <= 6; ++id) pool.submit(task(tmp / name_of(id), "jpg", gates.callback(id)));
  pool.submit(task(tmp / name_of(7), "jpg", thrower));
  EXPECT_EQ(log.count(spdlog::level::err, "❌ [后台 IO] 线程异常: boom"), 1u);

  for (int id = 2; id <= 6; ++id) gates.open(id);
  int abnormal = 0;
  int total = 0;
  pool.drain([&](const WriterEnd& end) {
    ++total;
    if (end.abnormal) {
      ++abnormal;
      EXPECT_EQ(*end.abnormal, "boom");
    }
  });
  EXPECT_EQ(total, 6);
  EXPECT_EQ(abnormal, 1);
  EXPECT_EQ(log.count(spdlog::level::err, "❌ [严重错误] 异步写盘线程池崩溃: boom"), 1u);
  EXPECT_EQ(log.count(spdlog::level::err, "图片编码失败"), 0u);
}

TEST(FrameWriterPoolTest, DrainOfAnEmptyPoolReportsNothing) {
  FrameWriterPool pool;
  int calls = 0;
  pool.drain([&](const WriterEnd&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace framora::output
