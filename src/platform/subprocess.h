// Child processes: the only place that starts programs.
//
// Every child is started directly (never through a shell) with its arguments as separate
// entries, standard input from the null device, and set up so that no FFmpeg or upscaler
// outlives the program. On Linux: fork + exec, in a process group of its own (a terminal's
// Ctrl-C reaches only this program), with the kernel told to end it when this process dies;
// a child ended on purpose is ended with its whole process group. On Windows: CreateProcessW
// without a console window, the arguments quoted for the child's parser, in a job object of
// its own that is terminated whole and that the system ends with this process. How a child
// ended (exited with a code, killed by a signal, or stopped because the caller asked) is kept
// apart from "could not be started".
#ifndef FRAMORA_PLATFORM_SUBPROCESS_H_
#define FRAMORA_PLATFORM_SUBPROCESS_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/file.h"
#include "platform/result.h"
#include "platform/stop_request.h"

namespace framora::platform {

// How a child process ended.
struct ExitStatus {
  // kStopped: this process ended it (with its group) because the caller's StopRequest said so.
  // kUnknown: it could not be waited for (reaped elsewhere), so how it ended is not known.
  enum class Kind { kExited, kSignalled, kStopped, kUnknown };
  Kind kind = Kind::kExited;
  int value = 0;  // The exit code for kExited, the signal number for kSignalled, 0 otherwise.

  bool succeeded() const { return kind == Kind::kExited && value == 0; }
};

// Everything a finished child wrote, with how it ended.
struct CollectedOutput {
  ExitStatus status;
  std::string std_out;
  std::string std_err;
};

// Starts `program` with `args`, waits until it has exited and both of its output streams are
// closed, and returns what it wrote. Fails, with the system's message (for example "No such
// file or directory"), only when the child cannot be started. Blocks the calling thread.
// When `stop` is given and answers true, the child and its process group are killed at once
// and the status is kStopped, with whatever the child had written so far.
Result<CollectedOutput> run_and_collect(const std::filesystem::path& program,
                                        const std::vector<std::string>& args,
                                        const StopRequest& stop = {});

// Kills every child started here and not yet reaped, each with its process group. For a
// program about to end without waiting for the threads that wait for them; those threads
// then see their children end as usual. Thread-safe.
void end_all_children();

// A running child whose standard output is a pipe read by this process and whose standard
// error goes to the null device. Owns the child: the destructor kills it if it still runs and
// reaps it. Movable, not copyable. Used by one thread at a time.
class PipedChild {
 public:
  // Starts the child. Fails with the system's message when it cannot be started.
  // `pipe_buffer_bytes` asks the kernel for a larger pipe where allowed (0: leave as is).
  static Result<PipedChild> start(const std::filesystem::path& program,
                                  const std::vector<std::string>& args,
                                  std::size_t pipe_buffer_bytes = 0);

  PipedChild(PipedChild&& other) noexcept;
  PipedChild& operator=(PipedChild&& other) noexcept;
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;
  ~PipedChild();

  // Reads up to `size` bytes of the child's output. Returns the count, 0 at the end of the
  // output, or -1 on a read error (interrupted reads are retried). Blocks while the pipe is
  // open and empty.
  long read(void* buffer, std::size_t size);

  // Waits until read() would not block. True then; false when `stop` answered true while the
  // pipe stayed empty (it is asked only then, every kStopPollIntervalMs): output that keeps
  // coming is always waited for, a child that has gone quiet is not.
  bool wait_readable(const StopRequest& stop);

  // Forces the child and its process group to end (SIGKILL) unless it has already been
  // reaped, then waits for it.
  void kill_and_wait();

  pid_t pid() const { return pid_; }

 private:
  PipedChild(pid_t pid, UniqueFd read_fd) : pid_(pid), read_fd_(std::move(read_fd)) {}
  void release();

  pid_t pid_ = -1;
  UniqueFd read_fd_;
};

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_SUBPROCESS_H_
