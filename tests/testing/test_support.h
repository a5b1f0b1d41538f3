// Support shared by the test binaries: temporary folders, clips made with the real FFmpeg,
// framora-cli runs, environment changes, bounded waits and capture of log records. Every
// input a test needs is made here; nothing is read from outside the repository.
#ifndef FRAMORA_TESTS_TESTING_TEST_SUPPORT_H_
#define FRAMORA_TESTS_TESTING_TEST_SUPPORT_H_

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/common.h>

#include "platform/subprocess.h"

namespace framora::testing {

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The FFmpeg on PATH (the tests use the real one).
std::filesystem::path system_ffmpeg();

// Runs FFmpeg with `args` (after "-hide_banner -loglevel error -y") and fails the current
// test when it does not exit 0. Use lavfi sources to make clips whose content is known.
void run_ffmpeg(const std::vector<std::string>& args);

// One stretch of a generated clip: a colour (an FFmpeg colour name or 0xRRGGBB) for a
// number of pictures.
struct Segment {
  std::string colour;
  int pictures = 0;
};

// A clip of solid-colour segments at 15 pictures per second, width × height, lossless H.264
// in the container that `name`'s extension asks for (".h264": the bare stream, which carries
// no duration). Every picture keeps its colour, so the cuts fall exactly on the segment
// boundaries: segment k starts at frame number 1 + the pictures of the segments before it.
std::filesystem::path make_colour_clip(const std::filesystem::path& dir, const std::string& name,
                                       const std::vector<Segment>& segments, int width = 160,
                                       int height = 120);

// FFmpeg's test pattern, 2 s at 15 pictures per second, stored 160 × 96 in MP4 with a display
// matrix that turns it a quarter turn: FFmpeg reports 96 × 160 and pipes it upright.
std::filesystem::path make_rotated_clip(const std::filesystem::path& dir, const std::string& name);

// A clip of variable rate in MP4: red at 30 pictures per second for 2 s, blue at 10 for 2 s
// with three pictures dropped, green at 24 for 2 s. The cuts lie at exactly 2 s and 4 s.
std::filesystem::path make_variable_rate_clip(const std::filesystem::path& dir,
                                              const std::string& name);

// The build tree (build/) and the source tree.
std::filesystem::path build_dir();
std::filesystem::path source_dir();

// Whole contents of a file.
std::string read_file(const std::filesystem::path& path);

// Makes a one-byte file at `path`, and its folders.
void touch(const std::filesystem::path& path);

// build/framora-cli.
std::filesystem::path cli_program();

// Runs build/framora-cli with `args` and waits for it. `env` holds env(1) arguments for this
// run only ("NAME=value", "-u", "NAME"). Fails the current test when it cannot start.
platform::CollectedOutput run_cli(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env = {});

// Sets the environment variable `name` to `value` for the life of the object, then restores
// it (or removes it again). Not for use while other threads read the environment.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Polls `condition` until it holds and answers true, or answers false after `limit`: a
// regression that never lets it hold fails the test in good time instead of hanging.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(30));

// Waits, at most a minute, until `file` contains `text`; false when it never does. For a
// test that acts on a running program when it has written something.
bool wait_for_text(const std::filesystem::path& file, const std::string& text);

// Runs the rest of a scope as the unprivileged user "nobody" (uid 65534) when the tests run
// as root, so that a read-only folder is read-only for the code under test too. Applies to
// every thread and to children started meanwhile. Folders the code must still write to need
// permissions for others.
class AsOrdinaryUser {
 public:
  AsOrdinaryUser();
  ~AsOrdinaryUser();
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

 private:
  bool was_root_;
};

// Makes `folder` read-only for the code under test while alive, and writable again after:
// files can be neither added to it nor removed from it, and making one fails with the system's
// "Permission denied". POSIX: the folder loses its write permissions, and when the tests run
// as root, whom permissions do not bind, the scope runs as AsOrdinaryUser does (so the rules
// of that class apply). Windows, which ignores a folder's read-only attribute: the folder's
// ACL denies everyone adding and removing entries.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path folder);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // Empty when the folder is read-only; otherwise why this system cannot make it so, for a
  // test to skip with. Only Wine run by root: Wine keeps the ACL as the folder's Unix
  // permissions, which do not bind root.
  const std::string& skip_reason() const { return skip_reason_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string skip_reason_;
};

// Captures every record of the default logger while alive (at every level), besides the
// normal output. Records are "LEVEL|text" with LEVEL one of trace, debug, info, warning,
// error, critical.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> records() const;
  // Whether some record has this level and contains `text`.
  bool contains(spdlog::level::level_enum level, const std::string& text) const;
  std::size_t count(spdlog::level::level_enum level, const std::string& text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace framora::testing

#endif  // FRAMORA_TESTS_TESTING_TEST_SUPPORT_H_
