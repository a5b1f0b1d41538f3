/*
 * Shared helpers for the tests: a temporary folder that cleans up after itself, FFmpeg-made clips
 * (flat colours, rotated, variable rate), small file utilities, polling with a time limit, and
 * capture of spdlog records. Clips all go through run_ffmpeg(), which fails the current test when
 * FFmpeg cannot be run or reports failure. LogCapture adds its sink to the default logger for its
 * lifetime and restores the logger's level on destruction. count() and contains() match the
 * "level|payload" strings that CaptureSink stores.
 */
#include "testing/test_support.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "platform/mutex.h"
#include "platform/subprocess.h"

namespace framora::testing {

namespace fs = std::filesystem;

// create_directory() returns false for a name already taken, so a clash just draws another random
// name.
TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (;;) {
    path_ = fs::temp_directory_path() / ("framora-test-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(path_, error)) break;
  }
}

TempDir::~TempDir() {
  std::error_code error;
  // Folders a test made read-only must become writable again to be removed.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  // The error code keeps a failed removal from throwing out of a destructor.
  fs::remove_all(path_, error);
}

// "-y" overwrites an existing output and "-loglevel error" keeps FFmpeg quiet. A failed ASSERT
// here returns only from this function, so the calling test goes on.
void run_ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> full = {"-hide_banner", "-loglevel", "error", "-y"};
  full.insert(full.end(), args.begin(), args.end());
  auto result = platform::run_and_collect(system_ffmpeg(), full);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->status.succeeded()) << result->std_err;
}

// For {{"red", 30}, {"blue", 30}} at 32x24 the graph reads
// "color=c=red:s=32x24:r=15,trim=end_frame=30,setpts=PTS-STARTPTS[s0];…[s0][s1]concat=n=2:v=1:a=0,format=yuv420p[v]".
// Each segment keeps its first `pictures` frames, restarts its timestamps at zero and is joined in
// order. At 15 pictures a second, 30 pictures last two seconds.
fs::path make_colour_clip(const fs::path& dir, const std::string& name,
                          const std::vector<Segment>& segments, int width, int height) {
  std::ostringstream graph;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    graph << "color=c=" << segments[i].colour << ":s=" << width << "x" << height
          << ":r=15,trim=end_frame=" << segments[i].pictures << ",setpts=PTS-STARTPTS[s" << i
          << "];";
  }
  for (std::size_t i = 0; i < segments.size(); ++i) graph << "[s" << i << "]";
  graph << "concat=n=" << segments.size() << ":v=1:a=0,format=yuv420p[v]";
  const fs::path out = dir / name;
  // "-qp 0" encodes losslessly, so each segment keeps its exact colour and the only picture
  // changes fall at segment boundaries.
  run_ffmpeg({"-filter_complex", graph.str(), "-map", "[v]", "-c:v", "libx264", "-preset",
              "ultrafast", "-qp", "0", out.string()});
  return out;
}

fs::path make_rotated_clip(const fs::path& dir, const std::string& name) {
  // The encoder ignores a rotation; a stream copy writes it into the display matrix.
  const fs::path upright = dir / ("unrotated-" + name);
  run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x96:rate=15:duration=2", "-c:v", "libx264",
              "-preset", "ultrafast", "-pix_fmt", "yuv420p", upright.string()});
  const fs::path out = dir / name;
  run_ffmpeg({"-i", upright.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", out.string()});
  fs::remove(upright);
  return out;
}

fs::path make_variable_rate_clip(const fs::path& dir, const std::string& name) {
  const fs::path out = dir / name;
  // Each picture keeps its own time ("passthrough"): the stream has no single rate.
  run_ffmpeg({"-filter_complex",
              "color=c=red:s=64x48:r=30:d=2[a];"
              "color=c=blue:s=64x48:r=10:d=2,select='not(between(n,5,7))'[b];"
              "color=c=green:s=64x48:r=24:d=2[c];"
              "[a][b][c]concat=n=3:v=1:a=0,format=yuv420p[v]",
              "-map", "[v]", "-fps_mode", "passthrough", "-c:v", "libx264", "-preset", "ultrafast",
              "-qp", "0", out.string()});
  return out;
}

fs::path build_dir() { return FRAMORA_BUILD_DIR; }
fs::path source_dir() { return FRAMORA_SOURCE_DIR; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// The condition is checked at least once, even with a zero limit, and then polled every
// millisecond until it holds or the time runs out.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool wait_for_text(const fs::path& file, const std::string& text) {
  // The whole file is read again on every poll. A file that does not exist yet reads as "" and
  // simply counts as not containing the text.
  return wait_until([&] { return read_file(file).find(text) != std::string::npos; },
                    std::chrono::minutes(1));
}

namespace {

// Records guarded by a lock of its own, so spdlog's sink lock is left out.
class CaptureSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  // Returns a copy taken under the lock, so the caller can iterate while other threads keep
  // logging.
  std::vector<std::string> snapshot() {
    platform::MutexLock lock(records_mutex_);
    return records_;
  }

 protected:
  // A warning whose payload is "disk full" is stored as "warning|disk full", the same "level|"
  // prefix that count() builds.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::string level(spdlog::level::to_string_view(msg.level).data(),
                      spdlog::level::to_string_view(msg.level).size());
    platform::MutexLock lock(records_mutex_);
    records_.push_back(level + "|" + std::string(msg.payload.data(), msg.payload.size()));
  }
  void flush_() override {}

 private:
  platform::Mutex records_mutex_;
  std::vector<std::string> records_ GUARDED_BY(records_mutex_);
};

}  // namespace

struct LogCapture::Impl {
  std::shared_ptr<CaptureSink> sink = std::make_shared<CaptureSink>();
  spdlog::level::level_enum previous_level = spdlog::level::info;
};

LogCapture::LogCapture() : impl_(std::make_unique<Impl>()) {
  auto logger = spdlog::default_logger();
  impl_->previous_level = logger->level();
  // The sink filters nothing itself. The logger's own level, set to debug below, decides what
  // reaches it, so trace records are not captured.
  impl_->sink->set_level(spdlog::level::trace);
  logger->sinks().push_back(impl_->sink);
  logger->set_level(spdlog::level::debug);
}

LogCapture::~LogCapture() {
  auto logger = spdlog::default_logger();
  auto& sinks = logger->sinks();
  // The sink is found by pointer equality, so only this capture's sink is taken off the default
  // logger.
  std::erase(sinks, std::static_pointer_cast<spdlog::sinks::sink>(impl_->sink));
  logger->set_level(impl_->previous_level);
}

std::vector<std::string> LogCapture::records() const { return impl_->sink->snapshot(); }

std::size_t LogCapture::count(spdlog::level::level_enum level, const std::string& text) const {
  std::string prefix(spdlog::level::to_string_view(level).data(),
                     spdlog::level::to_string_view(level).size());
  prefix += "|";
  std::size_t n = 0;
  for (const auto& record : records()) {
    if (record.starts_with(prefix) && record.find(text) != std::string::npos) ++n;
  }
  return n;
}

bool LogCapture::contains(spdlog::level::level_enum level, const std::string& text) const {
  return count(level, text) > 0;
}

}  // namespace framora::testing
