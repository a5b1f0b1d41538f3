// Windows: CreateProcessW without a console window and without a shell, the command line
// quoted so that the child's parser gives back each argument whole, and each child in a job
// object of its own. Terminating the job ends the child with everything it started; the job
// is made to end them too when its last handle closes, which the system does when this
// process ends in any way, so no child outlives the program.
#include "platform/subprocess.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <io.h>

#include "platform/mutex.h"
#include "platform/text.h"
#include "platform/win32.h"

namespace framora::platform {

namespace {

using win32::UniqueHandle;

// A started child's kernel objects. The job may be missing where the system refuses one (an
// outer job that forbids it): the child is then ended alone.
struct Child {
  UniqueHandle process;
  UniqueHandle job;

  // Ends the child and what it started; true when it is ending or already gone.
  bool terminate() const {
    if (job && ::TerminateJobObject(job.get(), 1)) return true;
    return ::TerminateProcess(process.get(), 1) || ::GetLastError() == ERROR_ACCESS_DENIED;
  }
};

// The children started and not yet waited for, by process id: end_all_children() ends them,
// and a PipedChild, which keeps only the id, finds its handles here. A child leaves the set
// once it has been waited for, which closes its handles (and so its job).
class LiveChildren {
 public:
  static LiveChildren& instance() {
    static LiveChildren* const children = new LiveChildren;  // Never destroyed: used at exit.
    return *children;
  }
  void add(pid_t pid, std::shared_ptr<Child> child) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    children_[pid] = std::move(child);
  }
  std::shared_ptr<Child> find(pid_t pid) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    const auto found = children_.find(pid);
    return found == children_.end() ? nullptr : found->second;
  }
  void remove(pid_t pid) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    children_.erase(pid);
  }
  void kill_all() EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    for (const auto& [pid, child] : children_) (void)child->terminate();
  }

 private:
  Mutex mutex_;
  std::map<pid_t, std::shared_ptr<Child>> children_ GUARDED_BY(mutex_);
};

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;  // The child's end.
};

Result<Pipe> make_pipe(std::size_t buffer_bytes = 0) {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, static_cast<DWORD>(buffer_bytes))) {
    return fail(win32::message_of(::GetLastError()));
  }
  return Pipe{UniqueHandle(read), UniqueHandle(write)};
}

// The null device, for the streams a child does not get a pipe for.
Result<UniqueHandle> open_null_device() {
  UniqueHandle device(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!device) return fail(win32::message_of(::GetLastError()));
  return device;
}

// A job that ends its processes when its last handle closes, or nothing when the system
// refuses one.
UniqueHandle make_job() {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
    job.reset();
  }
  return job;
}

// Where a child's standard output or error goes: a pipe's write end, or the null
// device.
struct ChildStreams {
  HANDLE std_out = nullptr;  // Null: the null device.
  HANDLE std_err = nullptr;
};

// Starts `program` directly with `args`, standard input from the null device, and only its
// three streams inherited. Returns the child's id, or the system's message.
Result<pid_t> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                    ChildStreams streams) {
  auto null_device = open_null_device();
  if (!null_device.ok()) return fail(null_device.error());
  HANDLE handles[3] = {null_device->get(), streams.std_out ? streams.std_out : null_device->get(),
                       streams.std_err ? streams.std_err : null_device->get()};

  // Only these handles pass to the child, whatever else this process holds inheritable.
  HANDLE inherited[3];
  std::size_t inherited_count = 0;
  for (HANDLE handle : handles) {
    if (std::find(inherited, inherited + inherited_count, handle) == inherited + inherited_count) {
      inherited[inherited_count++] = handle;
    }
  }
  SIZE_T attribute_bytes = 0;
  (void)::InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_bytes);
  std::vector<char> attribute_storage(attribute_bytes);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_bytes)) {
    return fail(win32::message_of(::GetLastError()));
  }
  const std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, decltype(&::DeleteProcThreadAttributeList)>
      attribute_list(attributes, &::DeleteProcThreadAttributeList);
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   inherited_count * sizeof(HANDLE), nullptr, nullptr)) {
    return fail(win32::message_of(::GetLastError()));
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = handles[0];
  startup.StartupInfo.hStdOutput = handles[1];
  startup.StartupInfo.hStdError = handles[2];
  startup.lpAttributeList = attributes;

  const std::wstring application = win32::system_path(program);
  std::vector<std::wstring> argv{program.native()};
  for (const std::string& arg : args) argv.push_back(win32::wide(arg));
  std::wstring command_line = win32::command_line(argv);

  // No console window, suspended until it is in its job, and at the caller's priority: a
  // thread lowered for background work starts its children lowered too.
  DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT |
                CREATE_UNICODE_ENVIRONMENT;
  if (::GetThreadPriority(::GetCurrentThread()) < THREAD_PRIORITY_NORMAL) {
    flags |= BELOW_NORMAL_PRIORITY_CLASS;
  }
  PROCESS_INFORMATION started{};
  {
    // The child's handles are inheritable only while it is created, and one child is created
    // at a time: where the handle list is not honoured (older Wine), another thread's child
    // would otherwise inherit this child's pipe and hold it open.
    static Mutex creating;
    MutexLock lock(creating);
    for (std::size_t i = 0; i < inherited_count; ++i) {
      ::SetHandleInformation(inherited[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    const bool created =
        ::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                         nullptr, nullptr, &startup.StartupInfo, &started);
    const DWORD error = ::GetLastError();
    for (std::size_t i = 0; i < inherited_count; ++i) {
      ::SetHandleInformation(inherited[i], HANDLE_FLAG_INHERIT, 0);
    }
    if (!created) return fail(win32::message_of(error));
  }
  auto child = std::make_shared<Child>();
  child->process.reset(started.hProcess);
  const UniqueHandle thread(started.hThread);
  child->job = make_job();
  if (child->job && !::AssignProcessToJobObject(child->job.get(), started.hProcess)) {
    child->job.reset();
  }
  const auto pid = static_cast<pid_t>(started.dwProcessId);
  LiveChildren::instance().add(pid, child);
  ::ResumeThread(thread.get());
  return pid;
}

// Waits for a child of spawn() to end and lets go of it.
ExitStatus wait_for(pid_t pid) {
  const std::shared_ptr<Child> child = LiveChildren::instance().find(pid);
  if (!child) return ExitStatus{ExitStatus::Kind::kUnknown, 0};
  ::WaitForSingleObject(child->process.get(), INFINITE);
  DWORD code = 0;
  const bool known = ::GetExitCodeProcess(child->process.get(), &code);
  LiveChildren::instance().remove(pid);
  if (!known) return ExitStatus{ExitStatus::Kind::kUnknown, 0};
  return ExitStatus{ExitStatus::Kind::kExited, static_cast<int>(code)};
}

bool kill_child(pid_t pid) {
  const std::shared_ptr<Child> child = LiveChildren::instance().find(pid);
  return child && child->terminate();
}

// Anonymous pipes cannot be waited on, so a wait looks at them: at once while output comes,
// then after pauses that grow to a few milliseconds while they stay empty. A pause is a wait
// on the child itself, which ends it early when the child exits.
class Backoff {
 public:
  void reset() { pause_ms_ = 0; }
  void pause(HANDLE process) {
    if (pause_ms_ == 0) {
      ::SwitchToThread();
    } else if (process != nullptr) {
      ::WaitForSingleObject(process, pause_ms_);
    } else {
      ::Sleep(pause_ms_);
    }
    pause_ms_ = std::min<DWORD>(pause_ms_ == 0 ? 1 : pause_ms_ * 2, 8);
  }

 private:
  DWORD pause_ms_ = 0;
};

// What a pipe holds for reading right now.
enum class PipeState { kEmpty, kReadable, kClosed };

PipeState pipe_state(HANDLE pipe) {
  DWORD available = 0;
  if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
    return PipeState::kClosed;  // ERROR_BROKEN_PIPE: every writer has closed it.
  }
  return available > 0 ? PipeState::kReadable : PipeState::kEmpty;
}

// Whether a child of spawn() has ended (or was already waited for). An ended child's pipe
// is not always reported broken: Wine can go on answering "empty" after the last writer
// exits, and a writer handle leaked to some other process keeps any pipe open. So an empty
// pipe of an ended child counts as closed: what the child wrote before it ended is already
// in the pipe, and what it started is ended with its job when it is waited for.
bool has_ended(HANDLE process) {
  return process == nullptr || ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

// The state of a child's output pipe, with "empty" after the child ended read as closed.
// The child is looked at before the pipe, so output written just before it ended is seen.
PipeState output_state(HANDLE pipe, HANDLE process) {
  const bool ended = has_ended(process);
  const PipeState state = pipe_state(pipe);
  return state == PipeState::kEmpty && ended ? PipeState::kClosed : state;
}

// The process handle of a child of spawn() not yet waited for, kept alive by `holder`;
// null when it has been waited for already.
HANDLE process_of(pid_t pid, std::shared_ptr<Child>& holder) {
  holder = LiveChildren::instance().find(pid);
  return holder ? holder->process.get() : nullptr;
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

  std::shared_ptr<Child> child;
  const HANDLE process = process_of(*pid, child);
  CollectedOutput collected;
  HANDLE pipes[2] = {out_pipe->read.get(), err_pipe->read.get()};
  std::string* sinks[2] = {&collected.std_out, &collected.std_err};
  int open_streams = 2;
  char buffer[65536];
  bool stopped = false;
  Backoff backoff;
  ULONGLONG last_asked = ::GetTickCount64();
  while (open_streams > 0) {
    bool got_any = false;
    for (int i = 0; i < 2; ++i) {
      if (pipes[i] == nullptr) continue;
      const PipeState state = output_state(pipes[i], process);
      DWORD n = 0;
      if (state == PipeState::kReadable &&
          ::ReadFile(pipes[i], buffer, sizeof buffer, &n, nullptr) && n > 0) {
        sinks[i]->append(buffer, n);
        got_any = true;
      } else if (state != PipeState::kEmpty) {
        pipes[i] = nullptr;
        --open_streams;
      }
    }
    if (open_streams == 0) break;
    const ULONGLONG now = ::GetTickCount64();
    if (stop && now - last_asked >= static_cast<ULONGLONG>(kStopPollIntervalMs)) {
      last_asked = now;
      if (stop()) {
        // As on Linux: whatever the child started may hold the pipes open; stop reading.
        stopped = kill_child(*pid);
        break;
      }
    }
    if (got_any) {
      backoff.reset();
    } else {
      backoff.pause(process);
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
  auto out_pipe = make_pipe(pipe_buffer_bytes);
  if (!out_pipe.ok()) return fail(out_pipe.error());
  // The read end becomes a C runtime descriptor, which UniqueFd owns (closing it closes the
  // handle), before the child exists: a child that started always has its output readable.
  UniqueFd read_fd(
      ::_open_osfhandle(reinterpret_cast<intptr_t>(out_pipe->read.get()), _O_RDONLY));
  if (!read_fd) return fail(system_message(errno));
  (void)out_pipe->read.release();
  auto pid = spawn(program, args, {out_pipe->write.get(), nullptr});
  out_pipe->write.reset();
  if (!pid.ok()) return fail(pid.error());
  return PipedChild(*pid, std::move(read_fd));
}

bool PipedChild::wait_readable(const StopRequest& stop) {
  if (!read_fd_) return true;  // read() answers at once.
  const auto pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(read_fd_.get()));
  std::shared_ptr<Child> child;
  const HANDLE process = process_of(pid_, child);
  Backoff backoff;
  ULONGLONG last_asked = ::GetTickCount64();
  for (;;) {
    if (output_state(pipe, process) != PipeState::kEmpty) return true;  // read() tells the rest.
    const ULONGLONG now = ::GetTickCount64();
    if (stop && now - last_asked >= static_cast<ULONGLONG>(kStopPollIntervalMs)) {
      last_asked = now;
      if (stop()) return false;
    }
    backoff.pause(process);
  }
}

long PipedChild::read(void* buffer, std::size_t size) {
  if (!read_fd_) return -1;
  // A blocking read of an empty pipe would wait for a "broken pipe" that may never come (see
  // has_ended()), so it waits for output or the child's end first.
  (void)wait_readable({});
  const auto pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(read_fd_.get()));
  std::shared_ptr<Child> child;
  if (output_state(pipe, process_of(pid_, child)) != PipeState::kReadable) return 0;
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (::ReadFile(pipe, buffer, wanted, &got, nullptr)) return static_cast<long>(got);
  return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;  // Every writer gone: the end.
}

void PipedChild::kill_and_wait() {
  if (pid_ <= 0) return;
  if (kill_child(pid_)) wait_for(pid_);
  pid_ = -1;
}

}  // namespace framora::platform
