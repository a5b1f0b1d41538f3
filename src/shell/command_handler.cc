#include "shell/command_handler.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include "extract/extraction_job.h"
#include "media/ffmpeg_locator.h"
#include "media/video_probe.h"
#include "platform/version.h"
#include "shell/default_output_dir.h"
#include "shell/json_codec.h"
#include "shell/app_language.h"

namespace framora::shell {

namespace {

// The arguments of one call, decoded in order; the first failure is kept and ends decoding.
class ArgumentReader {
 public:
  ArgumentReader(std::string_view command, const Json& args) : command_(command), args_(args) {}

  std::string text(const char* name) {
    const Json* value = find(name);
    if (value == nullptr) return {};
    if (!value->is_string()) return refuse(name, "expected a string"), std::string();
    return value->get<std::string>();
  }

  float float32(const char* name) {
    const Json* value = find(name);
    if (value == nullptr) return 0.0f;
    if (!value->is_number()) return refuse(name, "expected a number"), 0.0f;
    return static_cast<float>(value->get<double>());
  }

  // Only a number written as a plain integer from 0 to 4294967295: 15.0, 1e1, -1 and
  // 4294967296 are refused.
  std::uint32_t uint32(const char* name) {
    const Json* value = find(name);
    if (value == nullptr) return 0;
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
    if (error_) return nullptr;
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

CommandOutcome answer(Json value) {
  return CommandOutcome{CommandOutcome::Kind::kAnswer, std::move(value), {}};
}

CommandOutcome command_error(std::string text) {
  return CommandOutcome{CommandOutcome::Kind::kCommandError, nullptr, std::move(text)};
}

CommandOutcome bad_argument(std::string text) {
  return CommandOutcome{CommandOutcome::Kind::kBadArgument, nullptr, std::move(text)};
}

// Runs `work` on a thread of its own and replies from there. The thread owns everything it
// uses; the caller returns at once.
template <typename Work>
void run_task(Reply reply, Work work) {
  std::thread([reply = std::move(reply), work = std::move(work)]() mutable {
    CommandOutcome outcome;
    try {
      outcome = work();
    } catch (const std::exception& error) {
      spdlog::error("command task failed: {}", error.what());
      outcome = command_error(error.what());
    }
    reply(std::move(outcome));
  }).detach();
}

CommandOutcome get_video_info(const std::string& path) {
  auto ffmpeg = media::locate_ffmpeg(platform::ProgramDirs::of_this_process());
  if (!ffmpeg.ok()) return command_error(ffmpeg.error());
  auto info = media::probe_video(*ffmpeg, path);
  if (!info.ok()) return command_error(info.error());
  return answer(to_json(*info));
}

CommandOutcome extract_keyframes(const extract::ExtractionRequest& request, EventSink& events) {
  EventProgressSink progress(events);
  auto env = extract::JobEnvironment::of_this_process(&progress);
  auto result = extract::run_extraction(request, env);
  if (!result.ok()) return command_error(result.error());
  return answer(to_json(*result));
}

}  // namespace

CommandHandler::CommandHandler(std::shared_ptr<EventSink> events) : events_(std::move(events)) {}

bool CommandHandler::is_asynchronous(std::string_view name) {
  return name == "get_video_info" || name == "extract_keyframes";
}

void CommandHandler::call(std::string_view name, const Json& args, Reply reply) {
  spdlog::debug("command {}", name);
  ArgumentReader read(name, args);

  if (name == "get_app_version") {
    reply(answer(std::string(kVersion)));
  } else if (name == "set_app_language") {
    const std::string lang = read.text("lang");
    if (read.error()) return reply(bad_argument(*read.error()));
    app_language().set(lang);
    reply(answer(nullptr));
  } else if (name == "cancel_extraction") {
    extract::process_cancel_flag().set();
    reply(answer(nullptr));
  } else if (name == "check_ffmpeg") {
    auto ffmpeg = media::locate_ffmpeg(platform::ProgramDirs::of_this_process());
    reply(ffmpeg.ok() ? answer("") : command_error(ffmpeg.error()));
  } else if (name == "get_default_output_dir") {
    reply(answer(default_output_dir_text()));
  } else if (name == "get_video_info") {
    std::string path = read.text("path");
    if (read.error()) return reply(bad_argument(*read.error()));
    run_task(std::move(reply), [path = std::move(path)] { return get_video_info(path); });
  } else if (name == "extract_keyframes") {
    extract::ExtractionRequest request;
    request.video_path = read.text("videoPath");
    request.output_base_dir = read.text("outputBaseDir");
    request.scene_threshold = read.float32("sceneThreshold");
    request.min_scene_frames = read.uint32("minSceneFrames");
    request.scale_factor = read.uint32("scaleFactor");
    request.image_format = read.text("imageFormat");
    request.lang = read.text("lang");
    if (read.error()) return reply(bad_argument(*read.error()));
    run_task(std::move(reply), [request = std::move(request), events = events_] {
      return extract_keyframes(request, *events);
    });
  } else {
    reply(CommandOutcome{CommandOutcome::Kind::kUnknownCommand, nullptr,
                         "command " + std::string(name) + " not found"});
  }
}

}  // namespace framora::shell
