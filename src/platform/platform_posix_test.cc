/*
 * Checks the Linux side of the platform layer. It covers how a path's bytes are kept but shown
 * with replacements, and what run_and_collect and PipedChild deliver: both output streams, exit or
 * signal status, a closed standard input, a process group of the child's own, the system message
 * on a failed start, and prompt killing. It also covers the PATH search, the target triple
 * compared with uname, and how far a lowered thread priority reaches.
 */
#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/subprocess.h"
#include "platform/text.h"
#include "platform/thread_priority.h"

namespace framora::platform {
namespace {

TEST(PathsTest, InvalidBytesOfAPathAreKeptButShownReplaced) {
  // The byte is a separate literal; otherwise "\xffb" would be read as one hex escape swallowing
  // the "b".
  const std::string bytes = std::string("/tmp/a\xff") + "b";
  EXPECT_EQ(path_to_text(bytes),
            "/tmp/a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(path_bytes(path_from_text(bytes)), bytes);
}

TEST(SubprocessTest, CollectsBothStreamsAndTheExitCode) {
  // Each argument arrives as one entry, spaces and quotes untouched: no shell in between.
  auto result = run_and_collect(
      "/bin/sh", {"-c", "printf '%s|' \"$@\"; echo oops >&2; exit 3", "sh", "a b", "'c'", "$HOME"});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->std_out, "a b|'c'|$HOME|");
  EXPECT_EQ(result->std_err, "oops\n");
  EXPECT_EQ(result->status.kind, ExitStatus::Kind::kExited);
  EXPECT_EQ(result->status.value, 3);
  EXPECT_FALSE(result->status.succeeded());
}

TEST(SubprocessTest, StandardInputIsClosed) {
  // `cat` would wait forever on an inherited terminal or pipe.
  auto result = run_and_collect("/bin/cat", {});
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->status.succeeded());
  EXPECT_EQ(result->std_out, "");
}

TEST(SubprocessTest, ChildHasAProcessGroupOfItsOwn) {
  // Field 5 of /proc/PID/stat is the process group (the name in field 2 has no spaces here).
  auto result = run_and_collect("/bin/cat", {"/proc/self/stat"});
  ASSERT_TRUE(result.ok());
  std::istringstream fields(result->std_out);
  std::string pid, name, state;
  long group = 0;
  // The fourth field, the parent id, is read into `group` and then overwritten by the fifth, the
  // process group.
  fields >> pid >> name >> state >> group >> group;
  // A group id equal to the child's pid means the child leads a group of its own, distinct from
  // the test's group.
  EXPECT_EQ(std::to_string(group), pid);
  EXPECT_NE(group, static_cast<long>(::getpgrp()));
}

TEST(SubprocessTest, MissingProgramIsAStartFailureWithTheSystemMessage) {
  auto result = run_and_collect("/no/such/program", {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "No such file or directory");
  auto piped = PipedChild::start("/no/such/program", {});
  ASSERT_FALSE(piped.ok());
  EXPECT_EQ(piped.error(), "No such file or directory");
}

TEST(SubprocessTest, SignalledChildIsToldApart) {
  // The shell sends signal 9 to itself, so the status reports the signal number instead of an exit
  // code.
  auto result = run_and_collect("/bin/sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->status.kind, ExitStatus::Kind::kSignalled);
  EXPECT_EQ(result->status.value, 9);
}

TEST(PipedChildTest, ReadsOutputToItsEnd) {
  // Nothing is written to stderr by the reader: only stdout comes back through read().
  auto child = PipedChild::start("/bin/sh", {"-c", "printf 0123456789; echo hidden >&2"}, 1 << 20);
  ASSERT_TRUE(child.ok()) << child.error();
  std::string got;
  char buffer[4];
  // A 4-byte buffer forces reads of 4, 4 and 2 bytes; a return of 0 marks the end of output.
  for (long n; (n = child->read(buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  EXPECT_EQ(got, "0123456789");
}

TEST(PipedChildTest, KillEndsABlockedChildAtOnce) {
  auto child = PipedChild::start("/bin/sleep", {"1000"});
  ASSERT_TRUE(child.ok());
  const pid_t pid = child->pid();
  child->kill_and_wait();
  // The child is gone and reaped: the id no longer names a process of ours.
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST(PathsTest, FindsProgramsOnPath) {
  // This relies on the test's PATH holding a folder with sh.
  EXPECT_TRUE(find_in_path("sh").has_value());
  EXPECT_FALSE(find_in_path("surely-no-such-program-here").has_value());
}

TEST(PathsTest, TargetTripleNamesThisMachine) {
  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  EXPECT_EQ(target_triple(), std::string(system.machine) + "-unknown-linux-gnu");
}

TEST(ThreadPriorityTest, LowersTheCallerAndWhatItStartsOnly) {
  // On Linux, getpriority with PRIO_PROCESS and a thread id reads that one thread's nice value.
  const auto niceness = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); };
  const int before = niceness();
  int lowered = 0;
  int started_thread = 0;
  std::string child;
  std::thread([&] {
    ASSERT_TRUE(lower_this_thread_priority());
    lowered = niceness();
    std::thread([&] { started_thread = niceness(); }).join();
    // nice without arguments prints its own niceness, showing that a started process inherits the
    // lowered value.
    auto ended = run_and_collect("/usr/bin/nice", {});
    ASSERT_TRUE(ended.ok()) << ended.error();
    child = ended->std_out;
  }).join();
  // With std::max, a thread already nicer than kBackgroundNice keeps its value: lowering never
  // raises priority.
  EXPECT_EQ(lowered, std::max(before, kBackgroundNice));
  EXPECT_EQ(started_thread, lowered);
  EXPECT_EQ(child, std::to_string(lowered) + "\n");
  // The calling thread keeps its original niceness: only the lowered thread and what it started
  // changed.
  EXPECT_EQ(niceness(), before);
}

}  // namespace
}  // namespace framora::platform
