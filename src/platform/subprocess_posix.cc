// Linux: fork + exec, a process group per child, PR_SET_PDEATHSIG for the end of the parent.
#include "platform/subprocess.h"

#include <cerrno>
#include <set>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/mutex.h"
#include "platform/text.h"

namespace framora::platform {

namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(system_message(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The children started and not yet reaped, so that end_all_children() can find them. A child
// leaves the set before it is reaped: until then its id, and its process group's, cannot be
// given to another process, so a kill through the set never reaches a stranger.
class LiveChildren {
 public:
  static LiveChildren& instance() {
    static LiveChildren* const children = new LiveChildren;  // Never destroyed: used at exit.
    return *children;
  }
  void add(pid_t pid) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    pids_.insert(pid);
  }
  void remove(pid_t pid) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    pids_.erase(pid);
  }
  void kill_all() EXCLUDES(mutex_);

 private:
  Mutex mutex_;
  std::set<pid_t> pids_ GUARDED_BY(mutex_);
};

// Kills `pid` and everything in its process group; true when the child is ending or already
// gone. Every child leads a group of its own; the plain kill is a fallback in case it could
// not make one.
bool kill_group(pid_t pid) {
  if (::kill(-pid, SIGKILL) == 0) return true;
  return ::kill(pid, SIGKILL) == 0 || errno == ESRCH;
}

void LiveChildren::kill_all() {
  MutexLock lock(mutex_);
  for (const pid_t pid : pids_) (void)kill_group(pid);
}

// Where a child's standard output or error goes: a pipe's write end, or the null device.
struct ChildStreams {
  int std_out = -1;  // -1: the null device.
  int std_err = -1;
};

// Starts `program` directly (no shell) with standard input from the null device. Every
// descriptor of ours is close-on-exec, so the child inherits only its three streams. Returns
// the child's id, or the system's message when the exec failed.
Result<pid_t> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                    ChildStreams streams) {
  // Everything the child needs is prepared before fork: after it, only async-signal-safe
  // calls are allowed.
  std::vector<char*> argv;
  const std::string program_text = program.string();
  argv.push_back(const_cast<char*>(program_text.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  UniqueFd null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null_device.get() < 0) return fail(system_message(errno));
  auto status_pipe = make_pipe();
  if (!status_pipe.ok()) return fail(status_pipe.error());
  const int out_fd = streams.std_out >= 0 ? streams.std_out : null_device.get();
  const int err_fd = streams.std_err >= 0 ? streams.std_err : null_device.get();
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid < 0) return fail(system_message(errno));
  if (pid == 0) {
    // The kernel ends the child when its parent goes away.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    // A group of its own: a Ctrl-C at the terminal reaches this program alone, which then
    // stops its children in order instead of having them vanish under it.
    ::setpgid(0, 0);
    // Signals this program ignores (SIGXFSZ: process_setup.h) are its own affair.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    sigset_t all;
    ::sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    if (::dup2(null_device.get(), STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 ||
        ::dup2(err_fd, STDERR_FILENO) < 0) {
      const int error = errno;
      (void)!::write(status_pipe->write.get(), &error, sizeof error);
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    const int error = errno;
    (void)!::write(status_pipe->write.get(), &error, sizeof error);
    ::_exit(127);
  }

  // The child makes its group itself; doing it here too means the group exists as soon as
  // fork() returns, so a kill of the group cannot miss a child that has not run yet. (It
  // fails harmlessly once the child has called exec.)
  ::setpgid(pid, pid);
  // The exec closes the status pipe on success; otherwise the child wrote its errno there.
  status_pipe->write.reset();
  int child_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(status_pipe->read.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return fail(system_message(child_error));
  }
  LiveChildren::instance().add(pid);
  return pid;
}

// poll()'s timeout for a wait that lasts until something happens.
constexpr int kPollForever = -1;

// Waits for a child of spawn() to end and reaps it.
ExitStatus wait_for(pid_t pid) {
  // Once reaped, the id may be reused at once: the child leaves the set first. It has either
  // ended already or will be seen ending below, so nothing is lost by that.
  int status = 0;
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  LiveChildren::instance().remove(pid);
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return ExitStatus{ExitStatus::Kind::kUnknown, 0};
  }
  if (WIFSIGNALED(status)) return ExitStatus{ExitStatus::Kind::kSignalled, WTERMSIG(status)};
  return ExitStatus{ExitStatus::Kind::kExited, WEXITSTATUS(status)};
}

}  // namespace

Result<CollectedOutput> run_and_collect(const std::filesystem::path& program,
                                        const std::vector<std::string>& args,
                                        const StopRequest& stop) {
  auto out_pipe = make_pipe();
  if (!out_pipe.ok()) return fail(out_pipe.error());
  auto err_pipe = make_pipe();
  if (!err_pipe.ok()) return fail(err_pipe.error());
  auto pid = spawn(program, args, {out_pipe->write.get(), err_pipe->write.get()});
  out_pipe->write.reset();
  err_pipe->write.reset();
  if (!pid.ok()) return fail(pid.error());

  CollectedOutput collected;
  pollfd fds[2] = {{out_pipe->read.get(), POLLIN, 0}, {err_pipe->read.get(), POLLIN, 0}};
  std::string* sinks[2] = {&collected.std_out, &collected.std_err};
  int open_streams = 2;
  char buffer[65536];
  bool stopped = false;
  while (open_streams > 0) {
    if (stop && stop()) {
      // Whatever the group started may hold the pipes open too: stop reading rather than
      // wait for them to close.
      stopped = kill_group(*pid);
      break;
    }
    if (::poll(fds, 2, stop ? kStopPollIntervalMs : kPollForever) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // poll() ignores negative descriptors.
        --open_streams;
      }
    }
  }
  collected.status = wait_for(*pid);
  if (stopped) collected.status = ExitStatus{ExitStatus::Kind::kStopped, 0};
  return collected;
}

void end_all_children() { LiveChildren::instance().kill_all(); }

Result<PipedChild> PipedChild::start(const std::filesystem::path& program,
                                     const std::vector<std::string>& args,
                                     std::size_t pipe_buffer_bytes) {
  auto out_pipe = make_pipe();
  if (!out_pipe.ok()) return fail(out_pipe.error());
  if (pipe_buffer_bytes > 0) {
    // Best effort: the kernel may cap the size for unprivileged processes.
    (void)::fcntl(out_pipe->read.get(), F_SETPIPE_SZ, static_cast<int>(pipe_buffer_bytes));
  }
  auto pid = spawn(program, args, {out_pipe->write.get(), -1});
  out_pipe->write.reset();
  if (!pid.ok()) return fail(pid.error());
  return PipedChild(*pid, std::move(out_pipe->read));
}

bool PipedChild::wait_readable(const StopRequest& stop) {
  if (!read_fd_) return true;  // read() answers at once.
  pollfd fd = {read_fd_.get(), POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&fd, 1, stop ? kStopPollIntervalMs : kPollForever);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;  // read() tells the rest.
    if (ready == 0 && stop()) return false;
  }
}

long PipedChild::read(void* buffer, std::size_t size) {
  if (!read_fd_) return -1;
  for (;;) {
    const ssize_t n = ::read(read_fd_.get(), buffer, size);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

void PipedChild::kill_and_wait() {
  if (pid_ <= 0) return;
  // A child that has already exited is a zombie until reaped; killing it is harmless.
  if (kill_group(pid_)) wait_for(pid_);
  pid_ = -1;
}

}  // namespace framora::platform
