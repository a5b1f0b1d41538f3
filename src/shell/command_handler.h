// The command surface: a command name and a JSON object in, a JSON answer or an error out.
//
// Independent of any transport: the desktop bridge and `framora-cli invoke` both call it.
// The commands are one table (command_handler.cc): each row names a command, decodes its
// arguments into a typed struct in the documented order (the first missing or ill-typed one
// ends the call), and runs it on the caller's thread or on a worker thread of its own.
#ifndef FRAMORA_SHELL_COMMAND_HANDLER_H_
#define FRAMORA_SHELL_COMMAND_HANDLER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace framora::extract {
class FolderGrant;
}

namespace framora::shell {

// The one event the back end sends to the page; its payload is a ProgressPayload in JSON.
inline constexpr std::string_view kProgressEvent = "extraction-progress";

// How one call ended.
struct CommandOutcome {
  enum class Kind {
    kAnswer,          // `answer` holds the command's JSON answer.
    kCommandError,    // `error` holds the command's own error text (a CommandError).
    kUnknownCommand,  // The shell's error: no such command; `error` says which.
    kBadArgument,     // The shell's error: missing or ill-typed argument, named in `error`.
  };
  Kind kind = Kind::kAnswer;
  Json answer;
  std::string error;
};

using Reply = std::function<void(CommandOutcome)>;

// What the commands tell their surroundings besides the answers. Thread-safe: called from
// run threads and writer threads; must not block for long; failures are dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // An event for the page (kProgressEvent).
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

// The seven commands. Thread-safe. Commands that run on the caller's thread answer before
// call() returns; `get_video_info` and `extract_keyframes` run on a worker thread and answer
// from it when done, never blocking the caller.
class CommandHandler {
 public:
  // Called first thing on each worker thread, before the command's work; the window lowers
  // the thread's priority there, so that everything a run starts yields to the page.
  using WorkerStart = std::function<void()>;

  // Every run started through this handler sends its events to `events` and, when `grant`
  // is given, grants it its folder before the first event that names one of its pictures.
  // `worker_start` may be empty.
  explicit CommandHandler(std::shared_ptr<EventSink> events,
                          std::shared_ptr<extract::FolderGrant> grant = nullptr,
                          WorkerStart worker_start = {});

  void call(std::string_view name, const Json& args, Reply reply);

  // Decodes `args` for the command `name` exactly as call() does, and stops there: the shell's
  // error that call() would reply (kUnknownCommand or kBadArgument), or nothing when the
  // command would run. Runs nothing; any thread.
  static std::optional<CommandOutcome> check_arguments(std::string_view name, const Json& args);

 private:
  std::shared_ptr<EventSink> events_;
  std::shared_ptr<extract::FolderGrant> grant_;  // May be null.
  WorkerStart worker_start_;
};

}  // namespace framora::shell

#endif  // FRAMORA_SHELL_COMMAND_HANDLER_H_
