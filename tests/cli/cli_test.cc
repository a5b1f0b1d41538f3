// framora-cli as a user runs it: the real program, the real FFmpeg, generated clips.
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/subprocess.h"
#include "platform/version.h"
#include "testing/test_support.h"

namespace framora {
namespace {

namespace fs = std::filesystem;

using testing::run_cli;

// The version output must be exactly kVersion plus one newline, so any other text on stdout fails
// this check; the help text only has to mention both subcommands.
TEST(CliTest, VersionAndHelp) {
  auto version = run_cli({"--version"});
  EXPECT_EQ(version.status.value, 0);
  EXPECT_EQ(version.std_out, std::string(kVersion) + "\n");
  auto help = run_cli({"--help"});
  EXPECT_EQ(help.status.value, 0);
  for (const char* word : {"invoke", "probe"}) {
    EXPECT_NE(help.std_out.find(word), std::string::npos) << word;
  }
}

TEST(CliTest, InvokeAnswersErrorsAndShellErrors) {
  testing::TempDir dir;
  // The file name has a space and non-ASCII text, so the path must pass through JSON and argv
  // unchanged; the checks below expect a 160x120 picture and 30 frames.
  const auto clip = testing::make_colour_clip(dir.path(), "blue clip 蓝.mp4", {{"blue", 30}});

  // The call is the command name followed by its JSON payload as a single argument; dump() escapes
  // the path, so quotes in it cannot break the object.
  auto info = run_cli({"invoke", "get_video_info", nlohmann::json{{"path", clip}}.dump()});
  ASSERT_EQ(info.status.value, 0) << info.std_err;
  const auto answer = nlohmann::ordered_json::parse(info.std_out);
  // The name is the file name without its extension, with its non-ASCII text kept.
  EXPECT_EQ(answer["name"], "blue clip 蓝");
  EXPECT_EQ(answer["width"], 160);
  EXPECT_EQ(answer["height"], 120);
  EXPECT_EQ(answer["frame_count"], 30);

  // Exit status 1 means the command ran and failed: the message goes to stderr and stdout stays
  // empty.
  auto missing = run_cli({"invoke", "get_video_info", R"({"path": "/no/such/file.mp4"})"});
  EXPECT_EQ(missing.status.value, 1);
  EXPECT_EQ(missing.std_err, "无法解析视频分辨率，请检查视频文件是否损坏\n");
  EXPECT_EQ(missing.std_out, "");

  // Status 2 means a malformed call: a field of the wrong type, an unknown command or a payload
  // that is not JSON.
  auto bad = run_cli({"invoke", "get_video_info", R"({"path": 7})"});
  EXPECT_EQ(bad.status.value, 2);
  // The type error names the offending field in backticks.
  EXPECT_NE(bad.std_err.find("`path`"), std::string::npos) << bad.std_err;

  auto unknown = run_cli({"invoke", "no_such_command"});
  EXPECT_EQ(unknown.status.value, 2);
  auto not_json = run_cli({"invoke", "get_video_info", "{path"});
  EXPECT_EQ(not_json.status.value, 2);

  auto version = run_cli({"invoke", "get_app_version"});
  // Each answer is printed as JSON, so a string answer comes back in quotes.
  EXPECT_EQ(version.std_out, "\"" + std::string(kVersion) + "\"\n");
}

TEST(CliTest, ProbePrintsTheVideo) {
  testing::TempDir dir;
  const auto clip = testing::make_colour_clip(dir.path(), "green.mp4", {{"green", 15}});
  // With --json the probe prints a JSON object; without it, plain text that includes the size as
  // WIDTHxHEIGHT.
  auto probe = run_cli({"probe", clip.string(), "--json"});
  ASSERT_EQ(probe.status.value, 0) << probe.std_err;
  EXPECT_EQ(nlohmann::json::parse(probe.std_out)["fps"], 15.0);
  auto text = run_cli({"probe", clip.string()});
  EXPECT_NE(text.std_out.find("160x120"), std::string::npos);
  auto missing = run_cli({"probe", (dir / "none.mp4").string()});
  EXPECT_EQ(missing.status.value, 1);
}

TEST(CliTest, LogFilterComesFromTheEnvironment) {
  // A run logs its start at Info before it fails on the missing file; the handler logs each
  // call at Debug.
  const std::vector<std::string> args = {
      "invoke", "extract_keyframes",
      R"({"videoPath": "/no/such.mp4", "outputBaseDir": "/tmp", "sceneThreshold": 0.35,
          "minSceneFrames": 15, "scaleFactor": 1, "imageFormat": "jpg", "lang": "en"})"};
  // The start line is logged at Info and the per-command line at Debug, so which of the two
  // appears shows the level in effect.
  const std::string start = "🚀 任务启动";
  const std::string call = "command extract_keyframes";

  // Off a terminal, as here, only warnings and errors by default: a script keeps quiet.
  auto unset = run_cli(args, {"-u", "FRAMORA_LOG", "FRAMORA_LOG_STYLE=never"});
  // With FRAMORA_LOG removed, the Info start line is absent but the failure is still printed.
  EXPECT_EQ(unset.std_err.find(start), std::string::npos) << unset.std_err;
  EXPECT_NE(unset.std_err.find("无法解析视频分辨率"), std::string::npos) << unset.std_err;

  // One -v raises the level to Info only: the start line appears, the Debug call line does not,
  // and style never emits no ESC [ sequences.
  std::vector<std::string> verbose = args;
  verbose.push_back("-v");
  auto info = run_cli(verbose, {"-u", "FRAMORA_LOG", "FRAMORA_LOG_STYLE=never"});
  EXPECT_NE(info.std_err.find(start), std::string::npos) << info.std_err;
  EXPECT_NE(info.std_err.find("[Framora_app] [info]"), std::string::npos);
  EXPECT_EQ(info.std_err.find(call), std::string::npos);
  EXPECT_EQ(info.std_err.find("\x1b["), std::string::npos);

  // FRAMORA_LOG=info on its own does what a single -v does.
  auto from_env = run_cli(args, {"FRAMORA_LOG=info"});
  EXPECT_NE(from_env.std_err.find(start), std::string::npos);

  // A second -v reaches Debug, the same level as FRAMORA_LOG=debug.
  verbose.push_back("-v");
  EXPECT_NE(run_cli(verbose).std_err.find(call), std::string::npos);
  auto debug = run_cli(args, {"FRAMORA_LOG=debug"});
  EXPECT_NE(debug.std_err.find(call), std::string::npos);

  // At the error level the Info start line is hidden, but the failure still shows.
  auto errors_only = run_cli(args, {"FRAMORA_LOG=error"});
  EXPECT_EQ(errors_only.std_err.find(start), std::string::npos);
  EXPECT_NE(errors_only.std_err.find("无法解析视频分辨率"), std::string::npos);

  // Style always colours the output even though stderr is not a terminal here.
  auto coloured = run_cli(verbose, {"FRAMORA_LOG_STYLE=always"});
  EXPECT_NE(coloured.std_err.find("\x1b["), std::string::npos);
}

// The lines of `doctor` as name -> value.
std::map<std::string, std::string> doctor_lines(const std::string& out) {
  std::map<std::string, std::string> lines;
  std::istringstream in(out);
  // Each line is split at its first colon, and the value starts after the spaces that follow it,
  // so "name:   value" maps name to value. Lines with no colon, or with nothing after it, are
  // skipped, and a repeated name keeps its last value.
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(':');
    const std::size_t value = line.find_first_not_of(' ', colon + 1);
    // When there is no colon, colon + 1 wraps to 0 and the search starts at the line's beginning;
    // the colon check discards that result.
    if (colon != std::string::npos && value != std::string::npos) {
      lines[line.substr(0, colon)] = line.substr(value);
    }
  }
  return lines;
}

TEST(CliTest, DoctorSaysWhatThisInstallationFinds) {
  testing::TempDir tmp;
  // An installed program with the upscaler beside it and two model files...
  const fs::path prefix = tmp / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share/framora/bin/models");
  // The copied program locates its resources from its own folder, so this tree must mirror an
  // installation: bin beside share/framora.
  fs::copy_file(testing::cli_program(), prefix / "bin/framora-cli");
  fs::copy_file(testing::build_dir() / "tests/standins/standin-upscaler-enlarges",
                prefix / "bin/realesrgan-ncnn-vulkan");
  for (const char* model : {"realesr-animevideov3-x2.param", "realesr-animevideov3-x2.bin"}) {
    // Only the number of model files is reported, so their contents do not matter.
    std::ofstream(prefix / "share/framora/bin/models" / model) << "model";
  }
  // ...and a program alone in a folder, with no resource folder.
  fs::create_directories(tmp / "alone");
  fs::copy_file(testing::cli_program(), tmp / "alone/framora-cli");

  const std::string cpu = "not found: the CPU fallback will be used";
  const struct {
    fs::path program;
    std::string resource_dir;
    std::string upscaler;
    std::string models;
  } cases[] = {
      {testing::cli_program(), (testing::build_dir() / "resources").string(), cpu,
       (testing::build_dir() / "resources/bin/models").string() + " (0 files)"},
      {prefix / "bin/framora-cli", (prefix / "share/framora").string(),
       (prefix / "bin/realesrgan-ncnn-vulkan").string(),
       (prefix / "share/framora/bin/models").string() + " (2 files)"},
      {tmp / "alone/framora-cli",
       "not found (share/framora beside the program's folder, or resources inside it)", cpu,
       "unknown without a resource folder: the CPU fallback will be used"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // run_and_collect starts the given copy, so the folder it sits in decides what doctor reports.
    auto ended = platform::run_and_collect(c.program, {"doctor"});
    // ok() covers starting and collecting the process; the exit status is checked separately.
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_EQ(ended->status.value, 0) << ended->std_out;
    auto lines = doctor_lines(ended->std_out);
    EXPECT_EQ(lines["version"], std::string(kVersion));
    EXPECT_EQ(lines["program folder"], c.program.parent_path().string());
    EXPECT_EQ(lines["resource folder"], c.resource_dir);
    // A find result of 0 means the value starts with this prefix; the version text after it is not
    // pinned.
    EXPECT_EQ(lines["ffmpeg"].find(testing::system_ffmpeg().string() + " (version "), 0u)
        << lines["ffmpeg"];
    EXPECT_EQ(lines["ffmpeg libraries"].find("libavcodec "), 0u) << lines["ffmpeg libraries"];
    EXPECT_EQ(lines["upscaler"], c.upscaler);
    EXPECT_EQ(lines["upscaler models"], c.models);
  }

  // Without FFmpeg no run can start: status 1.
  auto no_ffmpeg = run_cli({"doctor"}, {"PATH=" + tmp.path().string()});
  // PATH points at the temp folder, which has no ffmpeg, so FFmpeg is not found; doctor still
  // prints its report but exits with status 1.
  EXPECT_EQ(no_ffmpeg.status.value, 1);
  EXPECT_EQ(doctor_lines(no_ffmpeg.std_out)["ffmpeg"].find("not found: "), 0u);
}

}  // namespace
}  // namespace framora
