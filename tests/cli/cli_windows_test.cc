// framora-cli.exe end to end on Windows: the real program beside the ffmpeg.exe it ships with,
// on clips the tests make with that FFmpeg. The same scenes and picture names as on Linux, file
// names Windows users have (spaces, non-ASCII text), Ctrl-C, and a missing ffmpeg.exe.
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/paths.h"
#include "platform/subprocess.h"
#include "testing/test_support.h"

namespace framora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::run_cli;

// A Windows program's text output ends its lines with "\r\n": compared as lines.
std::string unix_lines(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Three scenes of two seconds: red, blue, green.
fs::path three_scenes(const fs::path& dir, const std::string& name) {
  return testing::make_colour_clip(dir, name, {{"red", 30}, {"blue", 30}, {"green", 30}}, 64, 48);
}

// The picture names in `dir`, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("scene_")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CliWindowsTest, HelpAndDoctorSayThePipeEngineIsTheOnlyOne) {
  auto help = run_cli({"extract", "--help"});
  EXPECT_EQ(help.status.value, 0);
  EXPECT_THAT(help.std_out, HasSubstr("only engine of this build"));
  auto refused = run_cli({"extract", "clip.mp4", "--engine", "inprocess"});
  EXPECT_NE(refused.status.value, 0);

  auto doctor = run_cli({"doctor"});
  EXPECT_EQ(doctor.status.value, 0) << doctor.std_out;
  // FFmpeg beside the program, under its side-executable name, found first.
  EXPECT_THAT(doctor.std_out, HasSubstr("ffmpeg-x86_64-pc-windows-msvc.exe (version "));
  EXPECT_THAT(doctor.std_out, HasSubstr("ffmpeg libraries: none in this build"));
}

TEST(CliWindowsTest, TheScenesAndPictureNamesOfEveryFormat) {
  testing::TempDir tmp;
  const fs::path clip = three_scenes(tmp.path(), "clip.mp4");
  for (const char* format : {"jpg", "png", "webp"}) {
    SCOPED_TRACE(format);
    const fs::path out = tmp / format;
    auto ended = run_cli({"extract", clip.string(), "-o", out.string(), "--format", format,
                          "--json"});
    ASSERT_EQ(ended.status.value, 0) << ended.std_err;
    const std::string ext = format;
    EXPECT_THAT(names_in(out / "clip"),
                ElementsAre("scene_001_00-00-00.07." + ext, "scene_002_00-00-02.07." + ext,
                            "scene_003_00-00-04.07." + ext));
    const auto result = nlohmann::json::parse(ended.std_out);
    EXPECT_EQ(result["total_scenes"], 3);
    EXPECT_EQ(result["frames"][1]["path"],
              (out / "clip" / ("scene_002_00-00-02.07." + ext)).string());
  }
}

TEST(CliWindowsTest, NamesWithSpacesAndNonAsciiText) {
  testing::TempDir tmp;
  // The clip is made under a plain name (FFmpeg's own file names are not under test) and
  // renamed; the output folder has both too.
  const fs::path plain = three_scenes(tmp.path(), "plain.mp4");
  const fs::path folder = tmp.path() / platform::path_from_text("视频 文件夹 é");
  fs::create_directories(folder);
  const fs::path clip = folder / platform::path_from_text("我的 视频 ü.mp4");
  fs::rename(plain, clip);
  const fs::path out = tmp.path() / platform::path_from_text("输出 folder");

  auto ended = run_cli({"extract", platform::path_to_text(clip), "-o",
                        platform::path_to_text(out)});
  ASSERT_EQ(ended.status.value, 0) << ended.std_err;
  const fs::path pictures = out / platform::path_from_text("我的 视频 ü");
  EXPECT_EQ(unix_lines(ended.std_out),
            "我的 视频 ü: 3 scenes saved in " + platform::path_to_text(pictures) + "\n");
  EXPECT_THAT(names_in(pictures),
              ElementsAre("scene_001_00-00-00.07.jpg", "scene_002_00-00-02.07.jpg",
                          "scene_003_00-00-04.07.jpg"));
}

TEST(CliWindowsTest, WithoutFfmpegTheRunSaysSoAndWritesNothing) {
  testing::TempDir tmp;
  const fs::path clip = three_scenes(tmp.path(), "clip.mp4");
  // The program alone in a folder, with no FFmpeg on PATH either.
  fs::create_directories(tmp / "alone");
  fs::copy_file(testing::cli_program(), tmp / "alone" / "framora-cli.exe");
  auto ended = [&] {
    testing::ScopedEnv no_ffmpeg("PATH", (tmp / "alone").string());
    return platform::run_and_collect(tmp / "alone" / "framora-cli.exe",
                                     {"extract", clip.string(), "-o", (tmp / "out").string()});
  }();
  ASSERT_TRUE(ended.ok()) << ended.error();
  EXPECT_EQ(ended->status.value, 1);
  EXPECT_THAT(unix_lines(ended->std_err),
              HasSubstr("未找到内置的 FFmpeg 引擎，请确认打包路径是否正确\n"));
  EXPECT_FALSE(fs::exists(tmp / "out"));
}

// framora-cli.exe started on this process's console, with its output streams in files, so that
// a Ctrl-C on that console reaches it as one typed there would.
class RunningCli {
 public:
  RunningCli(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
    std::wstring command = L"\"" + testing::cli_program().wstring() + L"\"";
    for (const std::string& arg : args) {
      command += L" \"" + platform::path_from_text(arg).wstring() + L"\"";
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    out_ = ::CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    err_ = ::CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_;
    startup.hStdError = err_;
    EXPECT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                                 &process_));
  }
  ~RunningCli() {
    ::CloseHandle(process_.hProcess);
    ::CloseHandle(process_.hThread);
    ::CloseHandle(out_);
    ::CloseHandle(err_);
  }
  RunningCli(const RunningCli&) = delete;
  RunningCli& operator=(const RunningCli&) = delete;

  // Ctrl-C to every program on the console (Wine generates no Ctrl-Break, and Windows no
  // Ctrl-C for one process group alone).
  bool interrupt() { return ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0); }
  // The exit status, after at most a minute.
  DWORD wait() {
    EXPECT_EQ(::WaitForSingleObject(process_.hProcess, 60'000), WAIT_OBJECT_0);
    DWORD status = 0;
    ::GetExitCodeProcess(process_.hProcess, &status);
    return status;
  }

 private:
  PROCESS_INFORMATION process_{};
  HANDLE out_ = INVALID_HANDLE_VALUE;
  HANDLE err_ = INVALID_HANDLE_VALUE;
};

// This test's own answer to Ctrl-C: carry on. (Not the "ignore" flag of a null handler, which
// the program would inherit.)
BOOL WINAPI carry_on(DWORD /*event*/) { return TRUE; }

TEST(CliWindowsTest, CtrlCStopsTheRunAndStillReportsWhatWasSaved) {
  // A console of this test's own, which the program shares: the Ctrl-C goes to every program on
  // it, so it must not be the test runner's.
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
  ASSERT_TRUE(::SetConsoleCtrlHandler(&carry_on, TRUE));
  testing::TempDir tmp;
  // A red opening, then a long busy pattern: the run is surely mid-stream when it is stopped.
  testing::run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=160x120:r=15:d=1", "-f", "lavfi", "-i",
                       "testsrc2=s=160x120:r=15:d=40", "-filter_complex",
                       "[0:v][1:v]concat=n=2:v=1:a=0,format=yuv420p[v]", "-map", "[v]", "-c:v",
                       "libx264", "-preset", "ultrafast", (tmp / "clip.mkv").string()});
  RunningCli run({"extract", (tmp / "clip.mkv").string(), "-o", (tmp / "out").string()},
                 tmp / "stdout", tmp / "stderr");
  ASSERT_TRUE(testing::wait_for_text(tmp / "stderr", " frames ("));
  ASSERT_TRUE(run.interrupt()) << ::GetLastError();
  EXPECT_EQ(run.wait(), 130u);

  EXPECT_THAT(testing::read_file(tmp / "stderr"), HasSubstr("⚠️ 任务被用户取消"));
  EXPECT_THAT(unix_lines(testing::read_file(tmp / "stdout")),
              HasSubstr(" saved in " + (tmp / "out" / "clip").string() + " (cancelled)\n"));
  EXPECT_TRUE(fs::exists(tmp / "out" / "clip" / "scene_001_00-00-00.07.jpg"));
  // Nothing of the run is left behind: no FFmpeg child goes on.
  EXPECT_FALSE(fs::exists(tmp / "out" / "clip" / ".temp_raw_1x"));
}

}  // namespace
}  // namespace framora
