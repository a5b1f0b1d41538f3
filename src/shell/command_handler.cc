/*
 * Turns a command name and a JSON argument object into an outcome through one fixed table of
 * commands. prepare() finds the row by name, has an ArgumentReader decode the arguments into that
 * row's typed struct, and binds them with copies of the handler's event sink and folder grant into
 * a self-contained Work. call() replies at once with any refusal; otherwise it runs the Work on
 * its own thread or on a detached worker that replies from there. check_arguments() shares
 * prepare(), so its refusals match call()'s exactly, but it never runs the Work.
 */
#include "shell/command_handler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <spdlog/spdlog.h>

#include "extract/extraction_job.h"
#include "extract/folder_grant.h"
#include "media/ffmpeg_locator.h"
#include "media/video_probe.h"
#include "output/image_format.h"
#include "platform/version.h"
#include "shell/app_language.h"
#include "shell/default_output_dir.h"
#include "shell/json_codec.h"

namespace framora::shell {

namespace {

// The arguments of one call, decoded in order; the first failure is kept and ends decoding.
class ArgumentReader {
 public:
  // Holds only a view of the command name and a reference to the arguments, so it must not outlive
  // either; prepare() creates and drops it within one call.
  ArgumentReader(std::string_view command, const Json& args) : command_(command), args_(args) {}

  // A missing key or a non-string records an error and yields an empty string; {"path": 42} gives
  // "invalid args `path` for command `get_video_info`: expected a string".
  std::string text(const char* name) {
    const Json* value = find(name);
    if (value == nullptr) return {};
    if (!value->is_string()) return refuse(name, "expected a string"), std::string();
    return value->get<std::string>();
  }

  float float32(const char* name) {
    const Json* value = find(name);
    if (value == nullptr) return 0.0f;
    // Any JSON number is accepted and narrowed to float, so an integer 1 decodes as 1.0f; a string
    // such as "0.35" is refused.
    if (!value->is_number()) return refuse(name, "expected a number"), 0.0f;
    return static_cast<float>(value->get<double>());
  }

  // Only a number written as a plain integer from 0 to 4294967295: 15.0, 1e1, -1 and
  // 4294967296 are refused.
  std::uint32_t uint32(const char* name) {
    const Json* value = find(name);
    if (value == nullptr) return 0;
    // nlohmann::json parses 15.0 and 1e1 as floating-point, so they match neither branch and reach
    // the refusal; 4294967296 is unsigned but above the limit.
    if (value->is_number_unsigned()) {
      const auto number = value->get<std::uint64_t>();
      if (number <= std::numeric_limits<std::uint32_t>::max()) {
        return static_cast<std::uint32_t>(number);
      }
    } else if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
      const auto number = value->get<std::int64_t>();
      if (number <= std::numeric_limits<std::uint32_t>::max()) {
        return static_cast<std::uint32_t>(number);
      }
    }
    refuse(name, "expected an unsigned 32-bit integer");
    return 0;
  }

  // The shell's argument error of the first failure, if any.
  const std::optional<std::string>& error() const { return error_; }

 private:
  const Json* find(const char* name) {
    // Once an error is held, later lookups record nothing, so the remaining fields decode to
    // defaults and the first error is the one reported.
    if (error_) return nullptr;
    // Arguments that are not an object report the first key asked for as missing.
    if (!args_.is_object()) return refuse(name, "missing required key"), nullptr;
    const auto it = args_.find(name);
    if (it == args_.end()) return refuse(name, "missing required key"), nullptr;
    return &*it;
  }

  void refuse(const char* name, const char* why) {
    if (error_) return;
    error_ = "invalid args `" + std::string(name) + "` for command `" + std::string(command_) +
             "`: " + why;
  }

  std::string_view command_;
  const Json& args_;
  std::optional<std::string> error_;
};

// What a command's run reaches besides its arguments.
struct Surroundings {
  std::shared_ptr<EventSink> events;            // Never null when a command runs.
  std::shared_ptr<extract::FolderGrant> grant;  // May be null: no one guards pictures.
};

CommandOutcome answer(Json value) {
  return CommandOutcome{CommandOutcome::Kind::kAnswer, std::move(value), {}};
}

CommandOutcome command_error(std::string text) {
  return CommandOutcome{CommandOutcome::Kind::kCommandError, nullptr, std::move(text)};
}

// --- Decoding: the arguments of each command as a typed struct, in the documented order. ---

struct NoArguments {};

struct PathArgument {
  std::string path;
};

struct LangArgument {
  std::string lang;
};

// Reads no key, so these commands accept any arguments, even extra keys or a value that is not an
// object.
NoArguments decode_nothing(ArgumentReader&) { return {}; }

PathArgument decode_path(ArgumentReader& read) { return {read.text("path")}; }

LangArgument decode_lang(ArgumentReader& read) { return {read.text("lang")}; }

// The read order decides which key is reported when several are bad: sceneThreshold is read before
// lang, so {sceneThreshold: "high", lang: 1} names sceneThreshold. Keys not read here are ignored.
extract::ExtractionRequest decode_request(ArgumentReader& read) {
  extract::ExtractionRequest request;
  request.video_path = read.text("videoPath");
  request.output_base_dir = read.text("outputBaseDir");
  request.scene_threshold = read.float32("sceneThreshold");
  request.min_scene_frames = read.uint32("minSceneFrames");
  request.scale_factor = read.uint32("scaleFactor");
  request.image_format = output::image_kind(read.text("imageFormat"));
  request.lang = read.text("lang");
  return request;
}

// --- Running: each command's work, from decoded arguments to an outcome. ---

CommandOutcome check_ffmpeg(const NoArguments&, const Surroundings&) {
  // Searches again on every call; success answers an empty string, not a path.
  auto ffmpeg = media::locate_ffmpeg(platform::ProgramDirs::of_this_process());
  return ffmpeg.ok() ? answer("") : command_error(ffmpeg.error());
}

CommandOutcome get_video_info(const PathArgument& args, const Surroundings&) {
  auto ffmpeg = media::locate_ffmpeg(platform::ProgramDirs::of_this_process());
  if (!ffmpeg.ok()) return command_error(ffmpeg.error());
  auto info = media::probe_video(*ffmpeg, args.path);
  if (!info.ok()) return command_error(info.error());
  return answer(to_json(*info));
}

CommandOutcome get_app_version(const NoArguments&, const Surroundings&) {
  return answer(std::string(kVersion));
}

CommandOutcome set_app_language(const LangArgument& args, const Surroundings&) {
  app_language().set(args.lang);
  return answer(nullptr);
}

CommandOutcome extract_keyframes(const extract::ExtractionRequest& request,
                                 const Surroundings& around) {
  // The environment holds this frame's sink, which forwards to the handler's event sink, so it is
  // valid only during the run_extraction call below.
  EventProgressSink progress(*around.events);
  auto env = extract::JobEnvironment::of_this_process(&progress);
  env.grant = around.grant.get();
  auto result = extract::run_extraction(request, env);
  if (!result.ok()) return command_error(result.error());
  return answer(to_json(*result));
}

CommandOutcome cancel_extraction(const NoArguments&, const Surroundings&) {
  // Only raises the process-wide flag and answers at once, whether or not a run is going.
  extract::process_cancel_flag().set();
  return answer(nullptr);
}

CommandOutcome get_default_output_dir(const NoArguments&, const Surroundings&) {
  return answer(default_output_dir_text());
}

// --- The table. ---

enum class RunsOn { kCaller, kWorker };

// A command's work with its arguments decoded; it owns everything it uses.
using Work = std::function<CommandOutcome()>;

struct Command {
  std::string_view name;
  RunsOn runs_on;
  // Decodes the arguments and binds them to the command's run; nothing when decoding failed
  // (the reader then holds the argument error).
  std::function<std::optional<Work>(ArgumentReader&, Surroundings)> prepare;
};

// decode and run must agree on Arguments or this fails to compile; the Work keeps its own copy of
// the decoded struct and of the surroundings' shared pointers, so it needs nothing from the reader
// or the handler once built.
template <typename Arguments>
Command command(std::string_view name, RunsOn runs_on, Arguments (*decode)(ArgumentReader&),
                CommandOutcome (*run)(const Arguments&, const Surroundings&)) {
  return Command{name, runs_on,
                 [decode, run](ArgumentReader& read, Surroundings around) -> std::optional<Work> {
                   Arguments arguments = decode(read);
                   // The struct may hold defaults for refused keys, so it is dropped whenever the
                   // reader recorded an error.
                   if (read.error()) return std::nullopt;
                   return Work([run, arguments = std::move(arguments), around = std::move(around)] {
                     return run(arguments, around);
                   });
                 }};
}

// Built once on first use, which C++ makes thread-safe; prepare() takes the first row whose name
// matches exactly.
const std::vector<Command>& commands() {
  // clang-format off
  static const std::vector<Command> table = {
      command("check_ffmpeg",           RunsOn::kCaller, decode_nothing, check_ffmpeg),
      command("get_video_info",         RunsOn::kWorker, decode_path,    get_video_info),
      command("get_app_version",        RunsOn::kCaller, decode_nothing, get_app_version),
      command("set_app_language",       RunsOn::kCaller, decode_lang,    set_app_language),
      command("extract_keyframes",      RunsOn::kWorker, decode_request, extract_keyframes),
      command("cancel_extraction",      RunsOn::kCaller, decode_nothing, cancel_extraction),
      command("get_default_output_dir", RunsOn::kCaller, decode_nothing, get_default_output_dir),
  };
  // clang-format on
  return table;
}

// Runs `work` on a thread of its own and replies from there. The thread owns everything it
// uses; the caller returns at once.
void run_on_worker(Reply reply, Work work, const CommandHandler::WorkerStart& worker_start) {
  // Everything is captured by value and the thread is detached, so call() returns without waiting
  // and `reply` is called on this new thread.
  std::thread([reply = std::move(reply), work = std::move(work), worker_start] {
    if (worker_start) worker_start();
    CommandOutcome outcome;
    // An exception derived from std::exception becomes a command error carrying its what() text,
    // so the caller still gets a reply.
    try {
      outcome = work();
    } catch (const std::exception& error) {
      spdlog::error("command task failed: {}", error.what());
      outcome = command_error(error.what());
    }
    reply(std::move(outcome));
  }).detach();
}

// Finds `name` and decodes its arguments: the work bound to them and where it runs, or the
// shell's error that ends the call.
std::variant<CommandOutcome, std::pair<RunsOn, Work>> prepare(std::string_view name,
                                                              const Json& args,
                                                              Surroundings around) {
  const auto& table = commands();
  const auto found = std::find_if(table.begin(), table.end(),
                                  [&](const Command& entry) { return entry.name == name; });
  if (found == table.end()) {
    return CommandOutcome{CommandOutcome::Kind::kUnknownCommand, nullptr,
                          "command " + std::string(name) + " not found"};
  }
  ArgumentReader read(name, args);
  std::optional<Work> work = found->prepare(read, std::move(around));
  // The lambda in command() returns nothing only after the reader recorded an error, so the error
  // is present here.
  if (!work) return CommandOutcome{CommandOutcome::Kind::kBadArgument, nullptr, *read.error()};
  return std::make_pair(found->runs_on, std::move(*work));
}

}  // namespace

CommandHandler::CommandHandler(std::shared_ptr<EventSink> events,
                               std::shared_ptr<extract::FolderGrant> grant,
                               WorkerStart worker_start)
    : events_(std::move(events)), grant_(std::move(grant)), worker_start_(std::move(worker_start)) {}

void CommandHandler::call(std::string_view name, const Json& args, Reply reply) {
  spdlog::debug("command {}", name);
  // Each call copies both shared pointers, so a worker keeps the sink and grant alive on its own.
  auto prepared = prepare(name, args, Surroundings{events_, grant_});
  // Refusals reply on the caller's thread before call() returns, even for worker commands.
  if (auto* refused = std::get_if<CommandOutcome>(&prepared)) return reply(std::move(*refused));
  auto& [runs_on, work] = std::get<std::pair<RunsOn, Work>>(prepared);
  if (runs_on == RunsOn::kWorker) {
    return run_on_worker(std::move(reply), std::move(work), worker_start_);
  }
  reply(work());
}

// Built on the same prepare() as call(), so a refusal here has the kind and text a real call would
// reply.
std::optional<CommandOutcome> CommandHandler::check_arguments(std::string_view name,
                                                              const Json& args) {
  // The work is never run, so it needs no surroundings.
  auto prepared = prepare(name, args, Surroundings{});
  if (auto* refused = std::get_if<CommandOutcome>(&prepared)) return std::move(*refused);
  return std::nullopt;
}

}  // namespace framora::shell
