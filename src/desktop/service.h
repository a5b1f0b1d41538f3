// A platform service that the page may call through the bridge, as
// "plugin:SERVICE|OPERATION", and what a service may use of the window.
//
// Services live on the window's thread: call() runs there, after the grant has allowed the
// operation, and the reply may be sent then or later (from a dialog's answer, say), exactly
// once, from any thread.
#ifndef FRAMORA_DESKTOP_SERVICE_H_
#define FRAMORA_DESKTOP_SERVICE_H_

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "platform/result.h"

typedef struct _GtkWindow GtkWindow;

namespace framora::desktop {

// The answer to one call from the page: a JSON value, or the text its promise fails with.
// Call exactly once, from any thread.
using CallReply = std::function<void(Result<Json>)>;

struct AppConfig;
class EventChannel;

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
  virtual GtkWindow* window() = 0;
  virtual const AppConfig& config() const = 0;
  virtual EventChannel& events() = 0;
  virtual DialogAnswers& dialog_answers() = 0;
  // Closes the window; the program then ends with status 0.
  virtual void close_window() = 0;
  // Closes the window and starts the program again once the loop has ended.
  virtual void restart() = 0;
};

class Service {
 public:
  virtual ~Service() = default;
  // The SERVICE part of the call names: "process", "opener", ...
  virtual std::string_view name() const = 0;
  // Runs `operation`. An operation the service does not have answers an error text.
  virtual void call(ServiceHost& host, std::string_view operation, const Json& args,
                    CallReply reply) = 0;
};

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_SERVICE_H_
