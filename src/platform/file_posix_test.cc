/*
 * Tests the descriptor owner and the file calls on Linux. UniqueFd is checked for closing exactly
 * once, and replace_file for whole versions under a concurrent reader, for cleanup after a failed
 * write, and for umask-respecting permissions. Errors are checked as values with the system's
 * message, and temporary files for their names and flags. The disk tests work in a
 * testing::TempDir and check afterwards which names remain in it.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "testing/test_support.h"

namespace framora::platform {
namespace {

namespace fs = std::filesystem;

// The names in `folder`, so that a test can see that no temporary file stayed behind.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// F_GETFD fails with EBADF on a descriptor that is not open.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFdTest, ClosesOnceWhenDroppedOrReplacedAndNotWhenReleased) {
  UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int fd = first.get();
  ASSERT_TRUE(is_open(fd));
  {
    // The move leaves `first` at -1, so only `moved` closes the descriptor when this scope ends.
    UniqueFd moved = std::move(first);
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(moved.get(), fd);
  }
  EXPECT_FALSE(is_open(fd));

  UniqueFd second(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // Released, the descriptor must survive the two resets that follow; the test closes it by hand.
  const int kept = second.release();
  second.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int replaced = second.get();
  // reset() with no argument closes `replaced` and holds none.
  second.reset();
  EXPECT_TRUE(is_open(kept));
  EXPECT_FALSE(is_open(replaced));
  ::close(kept);
  EXPECT_TRUE(second.close().ok());  // Holding none: nothing to close, nothing fails.
}

// A reader that opens the file over and over while it is replaced sees one whole version
// each time, never a mix or a short one: the new bytes appear by rename only.
TEST(ReplaceFileTest, ReadersSeeTheOldOrTheNewContentNeverPart) {
  testing::TempDir dir;
  const fs::path path = dir / "state.json";
  // Each version has a distinct size, so a short or mixed read never matches one. The 300000-byte
  // version takes several 64 KiB reads.
  const std::vector<std::string> versions = {std::string(300'000, 'a'), std::string(70'001, 'b'),
                                             std::string(1, 'c')};
  ASSERT_TRUE(replace_file(path, versions[0]).ok());
  std::atomic<bool> done{false};
  std::vector<std::string> seen_wrong;
  // seen_wrong is touched only by this thread until join(), so it needs no lock.
  std::thread reader([&] {
    while (!done.load()) {
      auto text = read_text_file(path);
      if (!text) {
        seen_wrong.push_back("read failed: " + text.error());
      } else if (std::find(versions.begin(), versions.end(), *text) == versions.end()) {
        seen_wrong.push_back(std::to_string(text->size()) + " bytes");
      }
    }
  });
  // Round r writes versions[r % 3]: b, c, a, and so on. Round 60 gives 60 % 3 = 0, the 'a' version
  // checked below.
  for (int round = 1; round <= 60; ++round) {
    ASSERT_TRUE(replace_file(path, versions[round % versions.size()]).ok());
  }
  done.store(true);
  reader.join();
  // The message is streamed only on failure, when seen_wrong is non-empty.
  EXPECT_TRUE(seen_wrong.empty()) << seen_wrong.front();
  EXPECT_EQ(*read_text_file(path), versions[60 % versions.size()]);
  // Only state.json remains: every temporary file was renamed away.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"state.json"});
}

// A write that fails half-way (the process's file-size limit stands in for a full disk)
// leaves the old file whole and no temporary file, and says that there was no room.
TEST(ReplaceFileTest, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
  testing::TempDir dir;
  const fs::path path = dir / "kept.png";
  ASSERT_TRUE(replace_file(path, std::string(1000, 'o')).ok());

  // With SIGXFSZ ignored, passing RLIMIT_FSIZE makes write() fail with EFBIG instead of ending the
  // process.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &saved);
  rlimit saved_limit{};
  ::getrlimit(RLIMIT_FSIZE, &saved_limit);
  rlimit small = saved_limit;
  // The 4096-byte limit is below the 10000 bytes written next, so write_all gets a short write and
  // then EFBIG. The 1000-byte old file was written before the limit.
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  int code = 0;
  // The limit and handler are restored before any assertion can return early.
  auto replaced = replace_file(path, std::string(10'000, 'n'), &code);
  ::setrlimit(RLIMIT_FSIZE, &saved_limit);
  ::sigaction(SIGXFSZ, &saved, nullptr);

  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(code, EFBIG);
  EXPECT_TRUE(is_no_room(code));
  EXPECT_EQ(replaced.error(), system_message(EFBIG));
  EXPECT_EQ(*read_text_file(path), std::string(1000, 'o'));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept.png"});
}

TEST(ReplaceFileTest, CreatesTheFileWithTheUsualPermissions) {
  testing::TempDir dir;
  // umask 022 turns replace_file's 0666 into 0644, the rw-r--r-- checked below.
  const mode_t saved = ::umask(022);
  auto replaced = replace_file(dir / "new.txt", std::string_view("x"));
  ::umask(saved);
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_EQ(fs::status(dir / "new.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST(FileErrorsTest, AreValuesWithTheSystemsMessage) {
  testing::TempDir dir;
  int code = 0;
  // open() fails with ENOENT, not EEXIST, so create_temporary_file does not retry.
  auto missing_folder = replace_file(dir / "no" / "file", std::string_view("x"), &code);
  ASSERT_FALSE(missing_folder.ok());
  EXPECT_EQ(missing_folder.error(), "No such file or directory");
  EXPECT_EQ(code, ENOENT);
  EXPECT_FALSE(is_no_room(code));

  EXPECT_EQ(read_file(dir / "absent").error(), "No such file or directory");
  // Opening a folder read-only succeeds, and read() then fails with EISDIR.
  EXPECT_EQ(read_file(dir.path()).error(), "Is a directory");
  // /dev/null is not a regular file, so nothing is reserved, and the first read returns 0.
  EXPECT_EQ(read_file("/dev/null")->size(), 0u);
}

TEST(TemporaryFileTest, IsNewHiddenAndMarkedUnfinished) {
  testing::TempDir dir;
  // Two files for the same name must get different random suffixes; O_EXCL forbids reuse.
  auto first = create_temporary_file(dir.path(), "scene_001.jpg", 0600);
  auto second = create_temporary_file(dir.path(), "scene_001.jpg", 0600);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(first->path, second->path);
  const std::string name = first->path.filename().string();
  EXPECT_TRUE(name.starts_with(".scene_001.jpg.") && name.ends_with(".tmp")) << name;
  EXPECT_EQ(first->path.parent_path(), dir.path());
  // 0600 has no group or other bits, so only owner read and write remain after the umask.
  EXPECT_EQ(fs::status(first->path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Set by O_CLOEXEC in create_temporary_file.
  EXPECT_NE(::fcntl(first->fd.get(), F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
}  // namespace framora::platform
