// What only Windows has: the command line a child splits back into its arguments, UTF-16
// and long paths at the file functions, and the job object that ends a child's children.
//
// The test program is its own child: started with one of the kChild* flags first, it does
// that job before GoogleTest starts (see ChildMode below) and exits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/subprocess.h"
#include "platform/text.h"
#include "platform/win32.h"

// After windows.h, which it needs.
#include <shellapi.h>

namespace framora::platform {
namespace {

namespace fs = std::filesystem;

// Prints its arguments after the flag as UTF-8, each ended by a null character.
constexpr wchar_t kChildEcho[] = L"--framora-echo-arguments";
// Starts a copy of itself that sleeps (not in a job of ours), prints that copy's id, sleeps.
constexpr wchar_t kChildSpawnSleeper[] = L"--framora-spawn-sleeper";
// Starts a sleeping copy through PipedChild, prints its id, and exits without ending it.
constexpr wchar_t kChildLeaveSleeper[] = L"--framora-leave-sleeper";
constexpr wchar_t kChildSleep[] = L"--framora-sleep";

std::wstring own_program() {
  std::wstring name(4096, L'\0');
  name.resize(::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
  return name;
}

void write_out(const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

// Runs before main() when the program is started as a child.
struct ChildMode {
  ChildMode() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (argv == nullptr || count < 2) return;
    const std::wstring mode = argv[1];
    if (mode == kChildEcho) {
      for (int i = 2; i < count; ++i) write_out(win32::narrow(argv[i]) + '\0');
      ::ExitProcess(0);
    }
    if (mode == kChildSleep) {
      ::Sleep(60'000);
      ::ExitProcess(0);
    }
    if (mode == kChildSpawnSleeper) {
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION started{};
      std::wstring line = L"\"" + own_program() + L"\" " + kChildSleep;
      if (!::CreateProcessW(own_program().c_str(), line.data(), nullptr, nullptr, FALSE,
                            CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
        ::ExitProcess(2);
      }
      write_out(std::to_string(started.dwProcessId) + "\n");
      ::Sleep(60'000);
      ::ExitProcess(0);
    }
    if (mode == kChildLeaveSleeper) {
      auto child = PipedChild::start(fs::path(own_program()), {win32::narrow(kChildSleep)});
      if (!child.ok()) ::ExitProcess(2);
      write_out(std::to_string(child->pid()) + "\n");
      ::ExitProcess(0);  // No destructor runs: only the system can end the sleeper now.
    }
  }
};
const ChildMode child_mode;

// A new folder under the temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    // Process ids come round again soon under Wine: a random name, and never an old folder.
    std::random_device random;
    do {
      path_ = fs::temp_directory_path() / (L"framora-windows-test-" + std::to_wstring(random()));
    } while (!fs::create_directory(path_));
  }
  ~TempFolder() {
    // A long tree is removed through its verbatim name.
    std::error_code ignored;
    fs::remove_all(fs::path(win32::system_path(path_)), ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The arguments a child receives for `args`, through a real CreateProcessW.
std::vector<std::string> arguments_received(const fs::path& program,
                                            const std::vector<std::string>& args) {
  std::vector<std::string> with_flag{win32::narrow(kChildEcho)};
  with_flag.insert(with_flag.end(), args.begin(), args.end());
  auto ended = run_and_collect(program, with_flag);
  EXPECT_TRUE(ended.ok()) << ended.error();
  if (!ended.ok()) return {};
  EXPECT_TRUE(ended->status.succeeded());
  std::vector<std::string> received;
  std::string_view rest = ended->std_out;
  for (std::size_t end; (end = rest.find('\0')) != std::string_view::npos;) {
    received.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return received;
}

const std::vector<std::vector<std::string>> kArgumentCases = {
    {"plain", "two words", ""},
    {"say \"hi\"", "\"", "\"\"", "a\\\"b"},
    {"C:\\folder with space\\", "C:\\end\\\\", "back\\slash", "\\\\server\\share\\"},
    {"tab\there", "new\nline", " leading", "trailing "},
    {"été", "中文 名字", "😀", "-i", "C:\\v\\clip \"final\".mp4"},
};

TEST(CommandLineTest, TheSystemParserGivesBackEveryArgument) {
  for (const auto& args : kArgumentCases) {
    std::vector<std::wstring> argv{L"C:\\Program Files\\tool.exe"};
    for (const std::string& arg : args) argv.push_back(win32::wide(arg));
    const std::wstring line = win32::command_line(argv);
    int count = 0;
    wchar_t** parsed = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    std::vector<std::wstring> got(parsed, parsed + count);
    ::LocalFree(parsed);
    EXPECT_EQ(got, argv) << win32::narrow(line);
  }
}

TEST(CommandLineTest, AChildReceivesEveryArgumentWhole) {
  for (const auto& args : kArgumentCases) {
    EXPECT_EQ(arguments_received(fs::path(own_program()), args), args);
  }
}

TEST(CommandLineTest, AProgramInAFolderWithSpacesAndNonAsciiNamesStarts) {
  TempFolder dir;
  const fs::path program = dir.path() / path_from_text("dossier été 中") / L"echo child.exe";
  fs::create_directories(program.parent_path());
  fs::copy_file(own_program(), program);
  EXPECT_EQ(arguments_received(program, {"a b", "ü"}), (std::vector<std::string>{"a b", "ü"}));
}

TEST(SubprocessTest, MissingProgramIsAStartFailureWithTheSystemMessage) {
  auto result = run_and_collect("C:\\no\\such\\program.exe", {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "No such file or directory");
  EXPECT_FALSE(PipedChild::start("C:\\no\\such\\program.exe", {}).ok());
}

TEST(SubprocessTest, StopEndsTheChildAtOnce) {
  const auto started = std::chrono::steady_clock::now();
  auto result = run_and_collect(fs::path(own_program()), {win32::narrow(kChildSleep)},
                                [] { return true; });
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->status.kind, ExitStatus::Kind::kStopped);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// Whether the process `pid` ends within a few seconds (or is gone already).
bool ends_soon(DWORD pid) {
  const win32::UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (!process) return true;
  return ::WaitForSingleObject(process.get(), 10'000) == WAIT_OBJECT_0;
}

// The first line a child prints, as a process id.
DWORD read_pid(PipedChild& child) {
  std::string text;
  char c = 0;
  while (child.read(&c, 1) == 1 && c != '\n') text += c;
  return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
}

TEST(JobObjectTest, KillingAChildEndsWhatItStarted) {
  auto child = PipedChild::start(fs::path(own_program()), {win32::narrow(kChildSpawnSleeper)});
  ASSERT_TRUE(child.ok()) << child.error();
  const DWORD grandchild = read_pid(*child);
  ASSERT_NE(grandchild, 0u);
  child->kill_and_wait();
  EXPECT_TRUE(ends_soon(grandchild));
}

TEST(JobObjectTest, ChildrenEndWithTheProgram) {
  auto child = PipedChild::start(fs::path(own_program()), {win32::narrow(kChildLeaveSleeper)});
  ASSERT_TRUE(child.ok()) << child.error();
  const DWORD left_behind = read_pid(*child);
  ASSERT_NE(left_behind, 0u);
  EXPECT_TRUE(ends_soon(left_behind));
}

TEST(WindowsFileTest, NonAsciiNamesRoundTripAsUtf8) {
  TempFolder dir;
  const std::string name = "été 中文 😀.txt";
  const fs::path path = dir.path() / path_from_text(name);
  ASSERT_TRUE(replace_file(path, std::string_view("bytes")).ok());
  auto read = read_text_file(path);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, "bytes");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(path_to_text(entry.path().filename()));
  }
  EXPECT_EQ(names, std::vector<std::string>{name});  // No temporary file stayed behind.
  EXPECT_EQ(path_bytes(path_from_text(name)), name);
}

TEST(WindowsFileTest, PathsLongerThanMaxPathWork) {
  TempFolder dir;
  fs::path deep = dir.path();
  while (deep.native().size() < 2 * MAX_PATH) deep /= std::wstring(40, L'd');
  ASSERT_TRUE(fs::create_directories(fs::path(win32::system_path(deep))));
  const fs::path file = deep / "long.txt";
  ASSERT_TRUE(replace_file(file, std::string_view("first")).ok());
  ASSERT_TRUE(replace_file(file, std::string_view("second")).ok());
  auto read = read_text_file(file);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, "second");
  EXPECT_EQ(display_path(fs::path(win32::system_path(file))), path_to_text(file));
}

TEST(WindowsFileTest, ReplacingAFolderFailsAndLeavesNothingBehind) {
  TempFolder dir;
  fs::create_directories(dir.path() / "taken");
  int code = 0;
  EXPECT_FALSE(replace_file(dir.path() / "taken", std::string_view("x"), &code).ok());
  EXPECT_NE(code, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_FALSE(read_file(dir.path() / "taken").ok());
}

TEST(Win32ErrorTest, FullDiskAndFileTooLargeAreNoRoom) {
  struct Case {
    DWORD error;
    bool no_room;
  };
  const Case cases[] = {{ERROR_DISK_FULL, true},      {ERROR_HANDLE_DISK_FULL, true},
                        {ERROR_FILE_TOO_LARGE, true}, {ERROR_ACCESS_DENIED, false},
                        {ERROR_FILE_NOT_FOUND, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_no_room(win32::errno_of(c.error)), c.no_room) << c.error;
  }
  EXPECT_EQ(win32::message_of(ERROR_FILE_NOT_FOUND), "No such file or directory");
  EXPECT_EQ(win32::message_of(ERROR_DISK_FULL), system_message(ENOSPC));
}

TEST(PathsTest, SideExecutablesCarryTheWindowsNames) {
  EXPECT_EQ(target_triple(), "x86_64-pc-windows-msvc");
  EXPECT_EQ(executable_file_name("ffmpeg"), "ffmpeg.exe");
  EXPECT_EQ(executable_file_name("tool.EXE"), "tool.EXE");
  EXPECT_TRUE(executable_dir().has_value());
  EXPECT_TRUE(is_executable_file(fs::path(own_program())));
}

}  // namespace
}  // namespace framora::platform
