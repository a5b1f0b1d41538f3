// The command surface: a command name and a JSON object in, a JSON answer or an error out.
//
// Independent of any transport: the desktop bridge and `framora-cli invoke` both call it.
// It decodes the arguments in the documented order (the first missing or ill-typed one
// ends the call), runs the command, and encodes the answer.
#ifndef FRAMORA_SHELL_COMMAND_HANDLER_H_
#define FRAMORA_SHELL_COMMAND_HANDLER_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace framora::shell {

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

// Receives the events the back end sends to the page ("extraction-progress"). Thread-safe:
// called from run threads and writer threads; must not block for long; failures are dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

// The seven commands. Thread-safe. Synchronous commands answer on the calling thread before
// call() returns; `get_video_info` and `extract_keyframes` run on a worker thread and answer
// from it when done, never blocking the caller.
class CommandHandler {
 public:
  // `events` must outlive every run started through this handler.
  explicit CommandHandler(std::shared_ptr<EventSink> events);

  void call(std::string_view name, const Json& args, Reply reply);

  // True for the names that answer from a worker thread.
  static bool is_asynchronous(std::string_view name);

 private:
  std::shared_ptr<EventSink> events_;
};

}  // namespace framora::shell

#endif  // FRAMORA_SHELL_COMMAND_HANDLER_H_
