// The command surface used as the page never uses it: two runs at once, and many runs in a
// row through one handler.
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "extract/extraction_job.h"
#include "messages/message_catalogue.h"
#include "shell/command_handler.h"
#include "testing/fault_support.h"
#include "testing/test_support.h"

namespace framora::shell {
namespace {

namespace fs = std::filesystem;
using Kind = CommandOutcome::Kind;

// Counts the progress events and runs `on_event` (on the sender's thread) for each.
class CountingEvents final : public EventSink {
 public:
  std::function<void()> on_event;
  void emit(std::string_view, const Json&) override {
    ++events;
    if (on_event) on_event();
  }
  std::atomic<int> events{0};
};

Json request(const fs::path& video, const fs::path& out, std::uint32_t scale = 1,
             const std::string& format = "jpg", const std::string& lang = "en") {
  return Json{{"videoPath", video.string()},
              {"outputBaseDir", out.string()},
              {"sceneThreshold", 0.35},
              {"minSceneFrames", 15},
              {"scaleFactor", scale},
              {"imageFormat", format},
              {"lang", lang}};
}

class CommandSurfaceFaultsTest : public ::testing::Test {
 protected:
  // Starts `name`; the future holds its reply.
  std::future<CommandOutcome> start(std::string_view name, const Json& args = Json::object()) {
    auto done = std::make_shared<std::promise<CommandOutcome>>();
    auto reply = done->get_future();
    handler_.call(name, args,
                  [done](CommandOutcome outcome) { done->set_value(std::move(outcome)); });
    return reply;
  }
  CommandOutcome call(std::string_view name, const Json& args = Json::object()) {
    return start(name, args).get();
  }

  testing::TempDir dir_;
  std::shared_ptr<CountingEvents> events_ = std::make_shared<CountingEvents>();
  CommandHandler handler_{events_};
};

// The second of two runs at once is refused, in its own language, and leaves the first one
// and its cancel alone.
TEST_F(CommandSurfaceFaultsTest, ASecondRunWhileOneIsGoingIsRefused) {
  const fs::path clip = testing::make_colour_clip(
      dir_.path(), "clip.mp4", {{"red", 15}, {"blue", 15}, {"green", 15}}, 32, 24);
  const fs::path fifo = dir_ / "never-written";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto first = start("extract_keyframes", request(fifo, dir_ / "out"));
  ASSERT_TRUE(
      testing::wait_until([] { return !testing::children_named(::getpid(), "ffmpeg").empty(); }));

  for (const char* lang : {"en", "zh"}) {
    const CommandOutcome second =
        call("extract_keyframes", request(clip, dir_ / "out", 1, "jpg", lang));
    EXPECT_EQ(second.kind, Kind::kCommandError);
    EXPECT_EQ(second.error, messages::translate(messages::kExtractionRunning, lang));
  }
  EXPECT_FALSE(fs::exists(dir_ / "out" / "clip"));
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  EXPECT_EQ(call("cancel_extraction").kind, Kind::kAnswer);
  const CommandOutcome cancelled = first.get();
  ASSERT_EQ(cancelled.kind, Kind::kAnswer) << cancelled.error;
  EXPECT_EQ(cancelled.answer["total_scenes"], 0);
  const CommandOutcome next = call("extract_keyframes", request(clip, dir_ / "out"));
  ASSERT_EQ(next.kind, Kind::kAnswer) << next.error;
  EXPECT_EQ(next.answer["total_scenes"], 3);
}

TEST_F(CommandSurfaceFaultsTest, FiftyRunsLeaveNoDescriptorThreadOrChildBehind) {
  const fs::path clip = testing::make_colour_clip(
      dir_.path(), "clip.mp4", {{"red", 15}, {"blue", 15}, {"green", 15}}, 32, 24);
  std::ofstream(dir_ / "file") << "x";
  const std::size_t threads_before = testing::ProcessCensus::now().threads;
  // One run first: what the process keeps for good (the logger, the codecs) is there after it.
  ASSERT_EQ(call("extract_keyframes", request(clip, dir_ / "warm-up")).kind, Kind::kAnswer);
  // A run's worker thread replies just before it ends.
  ASSERT_TRUE(
      testing::wait_until([&] { return testing::ProcessCensus::now().threads == threads_before; }));
  const testing::ProcessCensus base = testing::ProcessCensus::now();
  const auto settled = [&base] {
    const auto now = testing::ProcessCensus::now();
    return now.descriptors == base.descriptors && now.threads == base.threads &&
           now.children.empty();
  };

  // Every kind of ending: whole runs in each format and scale, a probe that fails, a
  // folder that cannot be made, and a run cancelled at its first event.
  std::atomic<bool> cancel_at_first_event{false};
  events_->on_event = [&] {
    if (cancel_at_first_event.exchange(false)) extract::process_cancel_flag().set();
  };
  const char* formats[] = {"jpg", "png", "webp"};
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    Json args = request(clip, dir_ / ("out" + std::to_string(i % 5)), 1 + i % 3, formats[i % 3]);
    Kind expected = Kind::kAnswer;
    if (i % 10 == 3)
      args["videoPath"] = (dir_ / "missing.mp4").string(), expected = Kind::kCommandError;
    if (i % 10 == 6)
      args["outputBaseDir"] = (dir_ / "file").string(), expected = Kind::kCommandError;
    if (i % 10 == 8) cancel_at_first_event = true;
    EXPECT_EQ(call("extract_keyframes", args).kind, expected);
  }
  EXPECT_TRUE(testing::wait_until(settled))
      << "descriptors " << base.descriptors << " -> " << testing::ProcessCensus::now().descriptors
      << ", threads " << base.threads << " -> " << testing::ProcessCensus::now().threads
      << ", children " << testing::ProcessCensus::now().children.size();
}

}  // namespace
}  // namespace framora::shell
