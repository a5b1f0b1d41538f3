/*
 * Tests CommandHandler through a fixture whose call() blocks on a promise until the reply arrives
 * and records the thread that replied, so caller-thread and worker commands are checked alike. The
 * cases cover the small commands' answers, the unknown-command error, argument refusals that name
 * both the key and the command, check_arguments matching a real call, numeric edge cases that
 * decode, the probe's Chinese failure text, and the default output folder.
 */
#include "shell/command_handler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <future>
#include <thread>

#include "extract/extraction_job.h"
#include "platform/version.h"
#include "shell/default_output_dir.h"
#include "shell/app_language.h"
#include "testing/test_support.h"

namespace framora::shell {
namespace {

namespace fs = std::filesystem;
using Kind = CommandOutcome::Kind;

class NullEvents final : public EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

struct Call {
  CommandOutcome outcome;
  std::thread::id reply_thread;
};

class CommandHandlerTest : public ::testing::Test {
 protected:
  // Calls `name` and waits for its reply, wherever it comes from.
  Call call(std::string_view name, const Json& args = Json::object()) {
    // The promise may live on this frame because get() blocks until the reply has set it, from
    // whichever thread it comes.
    std::promise<Call> done;
    handler_.call(name, args, [&done](CommandOutcome outcome) {
      // The replying thread's id tells caller-thread commands from worker ones.
      done.set_value(Call{std::move(outcome), std::this_thread::get_id()});
    });
    return done.get_future().get();
  }

  // A complete, valid extract_keyframes argument object writing under `out`.
  static Json extract_args(const fs::path& video, const fs::path& out) {
    // The integers 15 and 1 are signed C++ ints, which nlohmann::json stores as signed, so a valid
    // request goes through the signed branch of uint32.
    return Json{{"videoPath", video.string()}, {"outputBaseDir", out.string()},
                {"sceneThreshold", 0.35},      {"minSceneFrames", 15},
                {"scaleFactor", 1},            {"imageFormat", "jpg"},
                {"lang", "en"}};
  }

  // Events are discarded, and the handler has no folder grant and no worker start.
  CommandHandler handler_{std::make_shared<NullEvents>()};
  testing::TempDir dir_;
};

TEST_F(CommandHandlerTest, SmallCommandsAnswerOnTheCallersThread) {
  auto version = call("get_app_version");
  EXPECT_EQ(version.outcome.answer, kVersion);
  EXPECT_EQ(version.reply_thread, std::this_thread::get_id());

  auto ffmpeg = call("check_ffmpeg");
  EXPECT_EQ(ffmpeg.outcome.kind, Kind::kAnswer);
  EXPECT_EQ(ffmpeg.outcome.answer, "");  // Not the path, not true.

  EXPECT_EQ(call("set_app_language", {{"lang", "zh"}}).outcome.answer, nullptr);
  EXPECT_EQ(app_language().get(), "zh");
  // Answers JSON null like "zh", and "zh-CN" sets the language back to "en".
  EXPECT_EQ(call("set_app_language", {{"lang", "zh-CN"}}).outcome.answer, nullptr);
  EXPECT_EQ(app_language().get(), "en");

  // The cancel flag is process-wide, so it is cleared before and after to leave other tests
  // unaffected.
  extract::process_cancel_flag().clear();
  EXPECT_EQ(call("cancel_extraction").outcome.answer, nullptr);
  EXPECT_TRUE(extract::process_cancel_flag().is_set());
  extract::process_cancel_flag().clear();
}

TEST_F(CommandHandlerTest, UnknownCommandIsTheShellsError) {
  auto unknown = call("format_disk");
  EXPECT_EQ(unknown.outcome.kind, Kind::kUnknownCommand);
  EXPECT_NE(unknown.outcome.error.find("format_disk"), std::string::npos);
}

TEST_F(CommandHandlerTest, ArgumentErrorsNameTheArgumentAndTheCommand) {
  // A real video, so that a call whose arguments were wrongly accepted would write under out.
  const auto clip = testing::make_colour_clip(dir_.path(), "red.mp4", {{"red", 15}}, 32, 24);
  const fs::path out = dir_ / "out";
  struct Case {
    const char* label;
    const char* key;
    Json value;  // null: leave the key out.
    const char* named;
  };
  // Each value fails a different check: 15.5, 15.0 and 1e1 are floating-point, -1 is negative,
  // 4294967296 is above 32 bits, "0.35" is text for a number, 3 a number for text, and null drops
  // the key.
  const Case cases[] = {
      {"fraction", "minSceneFrames", 15.5, "minSceneFrames"},
      {"negative", "minSceneFrames", -1, "minSceneFrames"},
      {"whole number written with a point", "minSceneFrames", 15.0, "minSceneFrames"},
      {"exponent", "scaleFactor", Json::parse("1e1"), "scaleFactor"},
      {"beyond 32 bits", "scaleFactor", Json::parse("4294967296"), "scaleFactor"},
      {"text for a number", "sceneThreshold", "0.35", "sceneThreshold"},
      {"number for a text", "imageFormat", 3, "imageFormat"},
      {"missing lang", "lang", nullptr, "lang"},
      {"missing video", "videoPath", nullptr, "videoPath"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Json args = extract_args(clip, out);
    if (c.value.is_null()) {
      args.erase(c.key);
    } else {
      args[c.key] = c.value;
    }
    auto result = call("extract_keyframes", args);
    EXPECT_EQ(result.outcome.kind, Kind::kBadArgument);
    // refuse() wraps the key in backticks, so this matches the key's name and not a longer one
    // containing it.
    EXPECT_NE(result.outcome.error.find(std::string("`") + c.named + "`"), std::string::npos)
        << result.outcome.error;
    EXPECT_NE(result.outcome.error.find("extract_keyframes"), std::string::npos);
  }
  // Nothing was written for any refused call.
  EXPECT_FALSE(fs::exists(out));

  // The first bad argument in table order wins.
  Json two_bad = extract_args(clip, out);
  // sceneThreshold is read before lang, so "high" is the reported fault although lang is bad too.
  two_bad["lang"] = 1;
  two_bad["sceneThreshold"] = "high";
  EXPECT_NE(call("extract_keyframes", two_bad).outcome.error.find("`sceneThreshold`"),
            std::string::npos);

  auto path_number = call("get_video_info", {{"path", 42}});
  EXPECT_EQ(path_number.outcome.kind, Kind::kBadArgument);
  EXPECT_NE(path_number.outcome.error.find("`path`"), std::string::npos);
}

TEST_F(CommandHandlerTest, CheckingArgumentsRefusesAsACallWouldAndRunsNothing) {
  const fs::path out = dir_ / "out";
  // Decoding never touches the file system, so a missing video still passes check_arguments.
  Json args = extract_args(dir_ / "missing.mp4", out);
  EXPECT_EQ(CommandHandler::check_arguments("extract_keyframes", args), std::nullopt);
  args["minSceneFrames"] = 15.5;
  const auto refused = CommandHandler::check_arguments("extract_keyframes", args);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->kind, Kind::kBadArgument);
  EXPECT_EQ(refused->error, call("extract_keyframes", args).outcome.error);
  EXPECT_EQ(CommandHandler::check_arguments("format_disk", {})->kind, Kind::kUnknownCommand);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(CommandHandlerTest, WholeNumbersAreAcceptedWhereFloatsAreExpected) {
  // sceneThreshold 1 and the largest 32-bit scale decode; the run then fails on the missing
  // file, which shows that decoding passed.
  Json args = extract_args(dir_ / "missing.mp4", dir_ / "out");
  // An integer threshold, the largest 32-bit value and an unread extra key all decode; the Chinese
  // probe failure then shows that the run started.
  args["sceneThreshold"] = 1;
  args["scaleFactor"] = 4294967295u;
  args["unknownExtra"] = "ignored";
  auto result = call("extract_keyframes", args);
  EXPECT_EQ(result.outcome.kind, Kind::kCommandError);
  EXPECT_EQ(result.outcome.error, "无法解析视频分辨率，请检查视频文件是否损坏");
}

TEST_F(CommandHandlerTest, VideoInfoRunsOnAWorkerAndFailsInChinese) {
  // The language is set to "en", yet the error below is Chinese, so the probe's text does not
  // follow app_language.
  app_language().set("en");
  auto result = call("get_video_info", {{"path", (dir_ / "missing.mp4").string()}});
  EXPECT_NE(result.reply_thread, std::this_thread::get_id());
  EXPECT_EQ(result.outcome.kind, Kind::kCommandError);
  EXPECT_EQ(result.outcome.error, "无法解析视频分辨率，请检查视频文件是否损坏");

  const auto clip = testing::make_colour_clip(dir_.path(), "red.mp4", {{"red", 30}});
  auto info = call("get_video_info", {{"path", clip.string()}});
  ASSERT_EQ(info.outcome.kind, Kind::kAnswer) << info.outcome.error;
  // 30 frames at 15 fps give duration 2.0; with no size given the clip is 160 by 120.
  EXPECT_EQ(
      info.outcome.answer.dump(),
      R"({"path":)" + nlohmann::json(clip.string()).dump() +
          R"(,"name":"red","frame_count":30,"fps":15.0,"duration":2.0,"width":160,"height":120})");
}

TEST(DefaultOutputDirTest, VideosFolderAndCreated) {
  testing::TempDir dir;
  const fs::path videos = dir / "Videos";
  // create_directories makes the missing Videos folder as well as extracted_frames under it.
  EXPECT_EQ(default_output_dir(videos, dir.path()), videos / "extracted_frames");
  EXPECT_TRUE(fs::is_directory(videos / "extracted_frames"));
  // A folder that cannot be created is still answered.
  const fs::path file = dir / "file";
  std::ofstream(file) << "x";
  // A file stands where the parent folder should be, so creation fails; the path is still answered
  // and the home folder is never consulted.
  EXPECT_EQ(default_output_dir(file, std::nullopt), file / "extracted_frames");
}

}  // namespace
}  // namespace framora::shell
