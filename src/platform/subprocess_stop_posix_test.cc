// Ending children on request: a stop request, the process's exit, a quiet pipe.
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/subprocess.h"
#include "testing/fault_support.h"

namespace framora::platform {
namespace {

// A shell that starts a `sleep` of its own and waits for it.
const std::vector<std::string> kShellWithHelper = {"-c", "sleep 1000 & wait"};

// The `sleep` that a shell child of this process started, or 0.
pid_t helper_of_shell() {
  for (const pid_t shell : testing::children_named(::getpid(), "sh")) {
    for (const pid_t helper : testing::children_named(shell, "sleep")) return helper;
  }
  return 0;
}

TEST(SubprocessStopTest, StopEndsTheChildWithEverythingItStarted) {
  pid_t helper = 0;
  auto result = run_and_collect("/bin/sh", kShellWithHelper, [&] {
    helper = helper_of_shell();
    return helper != 0;
  });
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->status.kind, ExitStatus::Kind::kStopped);
  EXPECT_TRUE(testing::wait_until([&] { return !testing::process_alive(helper); }));
  EXPECT_TRUE(testing::ProcessCensus::now().children.empty());
}

TEST(SubprocessStopTest, EndAllChildrenEndsThemForTheThreadsThatWait) {
  Result<CollectedOutput> result = fail("not run");
  std::thread waiter([&] { result = run_and_collect("/bin/sh", kShellWithHelper); });
  ASSERT_TRUE(testing::wait_until([] { return helper_of_shell() != 0; }));
  const pid_t helper = helper_of_shell();
  end_all_children();
  waiter.join();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->status.kind, ExitStatus::Kind::kSignalled);
  EXPECT_EQ(result->status.value, 9);
  EXPECT_TRUE(testing::wait_until([&] { return !testing::process_alive(helper); }));
}

TEST(SubprocessStopTest, WaitReadableGivesUpOnlyOnAQuietPipe) {
  auto child = PipedChild::start("/bin/sh", {"-c", "printf x; exec sleep 1000"});
  ASSERT_TRUE(child.ok()) << child.error();
  const auto always = [] { return true; };
  EXPECT_TRUE(child->wait_readable(always));  // Output waiting: read it whatever `stop` says.
  char byte = 0;
  EXPECT_EQ(child->read(&byte, 1), 1);
  EXPECT_FALSE(child->wait_readable(always));
  child->kill_and_wait();
  EXPECT_TRUE(child->wait_readable(always));  // Nothing left to wait for.
}

}  // namespace
}  // namespace framora::platform
