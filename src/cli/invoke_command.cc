/*
 * Runs one named command through shell::CommandHandler and turns its outcome into printed text and
 * an exit status. add_invoke_command registers the sub-command. Its callback hands the parsed
 * InvokeOptions to run_invoke. run_invoke parses the argument JSON, picks where events go, calls
 * the handler and blocks on a promise until the outcome callback fires. Events go to
 * JsonLinesEvents, which may be called from the handler's own threads and so serializes its writes
 * under a mutex.
 */
#include "cli/invoke_command.h"

#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>

#include "platform/mutex.h"
#include "shell/command_handler.h"

namespace framora::cli {

namespace {

using shell::CommandOutcome;

// Writes every event as one JSON line; thread-safe (writers send from their own threads).
class JsonLinesEvents final : public shell::EventSink {
 public:
  explicit JsonLinesEvents(std::ostream* out) : out_(out) {}

  void emit(std::string_view event, const Json& payload) override {
    if (out_ == nullptr) return;
    Json line = Json::object();
    line["event"] = event;
    line["payload"] = payload;
    // The JSON text is built before the lock is taken, so only the write itself is serialized and
    // each line reaches the stream whole.
    const std::string text = json_text(line);
    platform::MutexLock lock(mutex_);
    *out_ << text << '\n' << std::flush;
  }

 private:
  platform::Mutex mutex_;
  std::ostream* const out_ PT_GUARDED_BY(mutex_);  // Null drops events.
};

struct InvokeOptions {
  std::string name;
  std::string args_json = "{}";
  std::string events_file;
};

int run_invoke(const InvokeOptions& options) {
  // With exceptions turned off, bad JSON gives a discarded value, checked next, rather than a
  // throw.
  Json args = Json::parse(options.args_json, nullptr, false);
  if (args.is_discarded()) {
    std::cerr << "invalid JSON arguments: " << options.args_json << '\n';
    return 2;
  }

  // The file stream lives for the whole function, so events_out stays valid while the handler may
  // emit. An empty events_file leaves events_out null, and JsonLinesEvents then drops every event.
  std::ofstream events_stream;
  std::ostream* events_out = nullptr;
  if (options.events_file == "-") {
    events_out = &std::cerr;
  } else if (!options.events_file.empty()) {
    events_stream.open(options.events_file, std::ios::out | std::ios::trunc);
    if (!events_stream) {
      std::cerr << "cannot write events to " << options.events_file << '\n';
      return 2;
    }
    events_out = &events_stream;
  }

  auto events = std::make_shared<JsonLinesEvents>(events_out);
  shell::CommandHandler handler(events);
  // The handler answers through a callback, and the promise turns that into a blocking wait. done
  // is captured by reference; it outlives the callback because get() waits for set_value.
  std::promise<CommandOutcome> done;
  auto outcome_future = done.get_future();
  handler.call(options.name, args,
               [&done](CommandOutcome outcome) { done.set_value(std::move(outcome)); });
  const CommandOutcome outcome = outcome_future.get();

  switch (outcome.kind) {
    case CommandOutcome::Kind::kAnswer:
      std::cout << json_text(outcome.answer) << '\n';
      return 0;
    case CommandOutcome::Kind::kCommandError:
      std::cerr << outcome.error << '\n';
      return 1;
    case CommandOutcome::Kind::kUnknownCommand:
    case CommandOutcome::Kind::kBadArgument:
      std::cerr << outcome.error << '\n';
      return 2;
  }
  // Reached only for a kind outside the cases above; treated like a shell error.
  return 2;
}

}  // namespace

void add_invoke_command(CLI::App& app, int* exit_status) {
  // The options sit in a shared_ptr because CLI11 fills them during parsing, and the callback,
  // which copies the pointer, reads them after this function has returned.
  auto options = std::make_shared<InvokeOptions>();
  CLI::App* invoke = app.add_subcommand(
      "invoke", "Run one command of the window's command surface and print its JSON answer");
  invoke->add_option("name", options->name, "Command name, e.g. get_video_info")->required();
  invoke->add_option("args", options->args_json, "Arguments as one JSON object")->default_str("{}");
  invoke->add_option("--events", options->events_file,
                     "Write the events sent during the call as JSON lines to FILE (- for stderr)");
  invoke->callback([options, exit_status] { *exit_status = run_invoke(*options); });
}

}  // namespace framora::cli
