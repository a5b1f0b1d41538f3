// A platform service that the page may call through the bridge, as
// "plugin:SERVICE|OPERATION", what a service may use of the window, and the answer to a call.
//
// A service is a table of operations, name to handler, as the program's commands are. Services
// live on the window's thread: a handler runs there, after the grant has allowed the
// operation, and the reply may be sent then or later (from a dialog's answer, say), exactly
// once, from any thread.
#ifndef FRAMORA_DESKTOP_SERVICE_H_
#define FRAMORA_DESKTOP_SERVICE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

typedef struct _GtkWindow GtkWindow;

namespace framora::desktop {

// Why a call from the page failed: the page's promise rejects with {message, kind}.
struct CallError {
  enum class Kind {
    kCommand,     // "command": a command's own error text (a CommandError).
    kShell,       // "shell": the shell's own error: unknown command, missing or ill-typed
                  // argument, unknown service or operation, or a service that failed.
    kPermission,  // "permission": refused by the window's grant, or a call not from the page.
  };
  Kind kind = Kind::kShell;
  std::string message;
};

// The answer to one call from the page: a JSON value or a CallError. A Failure (what fail()
// makes) converts to a shell error, which is what a service's own failure is.
class CallResult {
 public:
  CallResult(Json value) : state_(std::move(value)) {}       // NOLINT: implicit.
  CallResult(CallError error) : state_(std::move(error)) {}  // NOLINT: implicit.
  CallResult(Failure failure)                                // NOLINT: implicit.
      : state_(CallError{CallError::Kind::kShell, std::move(failure.text)}) {}

  bool ok() const { return state_.index() == 0; }
  // REQUIRES: ok().
  const Json& value() const { return std::get<0>(state_); }
  // REQUIRES: !ok().
  const CallError& error() const { return std::get<1>(state_); }

 private:
  std::variant<Json, CallError> state_;
};

// Answers one call from the page. Call exactly once, from any thread.
using CallReply = std::function<void(CallResult)>;

struct AppConfig;
class EventChannel;
class PictureRegistry;

// Answers for the open-file and choose-folder dialogs, in order, instead of showing them
// (automated tests only). Each answer is a path, or nothing for a cancelled dialog.
class DialogAnswers {
 public:
  // Parses a JSON array of texts and nulls. Fails on anything else.
  static Result<DialogAnswers> parse(std::string_view json_text);
  DialogAnswers() = default;

  // The next answer, or nothing when no scripted answer is left (the dialog is shown).
  std::optional<std::optional<std::string>> next();

 private:
  std::deque<std::optional<std::string>> answers_;
};

// What the shell lends a service for a call. Window thread only.
class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  // The window, or null once it has gone.
  virtual GtkWindow* window() = 0;
  virtual const AppConfig& config() const = 0;
  virtual EventChannel& events() = 0;
  // The output folders of this process's runs (and the pictures in them).
  virtual const PictureRegistry& pictures() const = 0;
  // Closes the window; the program then ends with status 0.
  virtual void close_window() = 0;
  // Closes the window and starts the program again once the loop has ended.
  virtual void restart() = 0;
  // Moves the window with the pointer, if a mouse button went down on the page and is still
  // held (the page asks right after a press on one of its drag areas); otherwise nothing.
  virtual void start_dragging() = 0;
};

// The arguments of one call, the JSON value the page passed, read by name. An argument that
// is absent or of another type reads as absent; arguments that are not an object have none.
// Borrows the value for the call.
class CallArgs {
 public:
  explicit CallArgs(const Json& args) : args_(args) {}

  // The text argument `key`.
  std::optional<std::string> text(std::string_view key) const;
  // The whole-number argument `key`.
  std::optional<std::int64_t> whole(std::string_view key) const;
  // Whether the argument `key` is the boolean true.
  bool flag(std::string_view key) const;
  // The argument `key` as the page passed it, or null.
  Json value(std::string_view key) const;

 private:
  const Json& args_;
};

// One operation of a service. Runs on the window's thread, after the grant has allowed it,
// and answers through the reply exactly once, then or later, from any thread.
using OperationHandler =
    std::function<void(ServiceHost& host, const CallArgs& args, CallReply reply)>;

struct Operation {
  std::string_view name;  // The OPERATION part of the call name.
  OperationHandler run;
};

// A platform service: its name, the SERVICE part of the call names ("process", "opener"),
// and its operations as one table, name to handler. Immutable once made.
class Service {
 public:
  Service(std::string_view name, std::vector<Operation> operations);

  std::string_view name() const { return name_; }
  // The names of the operations, in the table's order.
  std::vector<std::string_view> operation_names() const;

  // Runs `operation`. An operation the service does not have answers a shell error,
  // "SERVICE has no operation OPERATION".
  void call(ServiceHost& host, std::string_view operation, const Json& args, CallReply reply) const;

 private:
  std::string_view name_;
  std::vector<Operation> operations_;
};

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_SERVICE_H_
