#include "desktop/update_service.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "desktop/event_channel.h"
#include "platform/mutex.h"
#include "update/updater.h"

namespace framora::desktop {
namespace {

using update::DownloadEvent;
using update::Release;
using update::Updater;
using update::VerifiedPackage;

Json release_json(std::int64_t rid, const Release& release) {
  Json answer = {{"rid", rid}, {"version", release.version}};
  if (!release.notes.empty()) answer["notes"] = release.notes;
  if (release.pub_date) answer["pub_date"] = *release.pub_date;
  return answer;
}

Json event_json(std::int64_t id, const DownloadEvent& event) {
  Json data = Json::object();
  const char* name = "Finished";
  switch (event.kind) {
    case DownloadEvent::Kind::kStarted:
      name = "Started";
      if (event.content_length) data["contentLength"] = *event.content_length;
      break;
    case DownloadEvent::Kind::kProgress:
      name = "Progress";
      data["chunkLength"] = event.chunk_length;
      break;
    case DownloadEvent::Kind::kFinished:
      break;
  }
  return {{"id", id}, {"event", name}, {"data", std::move(data)}};
}

// Runs `work` on a thread of its own and answers with its result from there, then runs
// `after_reply` (if any). The thread owns everything it uses, so it may outlive the service.
void run_in_background(CallReply reply, std::function<CallResult()> work,
                       std::function<void()> after_reply = {}) {
  std::thread([reply = std::move(reply), work = std::move(work),
               after_reply = std::move(after_reply)] {
    std::optional<CallResult> result;
    try {
      result.emplace(work());
    } catch (const std::exception& error) {
      spdlog::error("update: {}", error.what());
      result.emplace(fail(error.what()));
    }
    reply(std::move(*result));
    if (after_reply) after_reply();
  }).detach();
}

// Marks an install as under way on the restart target, from begin() until end(), so that
// a restart waits for it and is decided by how it went: succeeded() makes the restart start
// the new version, failed() refuses it with the reason. The install's own call answers
// before end(), so the page hears of a failed install before of the refused restart.
class InstallUnderWay {
 public:
  explicit InstallUnderWay(std::shared_ptr<RestartTarget> target) : target_(std::move(target)) {}
  ~InstallUnderWay() { end(); }
  InstallUnderWay(const InstallUnderWay&) = delete;
  InstallUnderWay& operator=(const InstallUnderWay&) = delete;

  void begin() {
    if (begun_) return;
    begun_ = true;
    target_->install_started();
  }
  void succeeded(std::filesystem::path program) { outcome_ = std::move(program); }
  void failed(std::string why) { outcome_ = fail(std::move(why)); }
  // Once; nothing when the install never began.
  void end() {
    if (!begun_ || ended_) return;
    ended_ = true;
    target_->install_ended(std::move(outcome_));
  }

 private:
  const std::shared_ptr<RestartTarget> target_;
  bool begun_ = false;
  bool ended_ = false;
  Result<std::filesystem::path> outcome_ = fail("the install ended without an answer");
};

// What the calls' threads share: the updater, the releases that checks found (by handle),
// and the package that download kept.
struct UpdaterState {
  UpdaterState(Updater made, std::shared_ptr<RestartTarget> target)
      : updater(std::move(made)), restart(std::move(target)) {}

  // Keeps `release` under a new handle and answers its JSON form.
  Json keep_release(Release release) {
    platform::MutexLock lock(mutex);
    const std::int64_t rid = next_rid++;
    Json answer = release_json(rid, release);
    releases.emplace(rid, std::move(release));
    return answer;
  }

  std::optional<Release> release(std::int64_t rid) {
    platform::MutexLock lock(mutex);
    const auto found = releases.find(rid);
    if (found == releases.end()) return std::nullopt;
    return found->second;
  }

  const Updater updater;
  const std::shared_ptr<RestartTarget> restart;
  platform::Mutex mutex;
  std::map<std::int64_t, Release> releases GUARDED_BY(mutex);
  std::int64_t next_rid GUARDED_BY(mutex) = 1;
  std::optional<VerifiedPackage> downloaded GUARDED_BY(mutex);
};

// The updater's operations. Each answers from a thread of its own.
class UpdateCalls {
 public:
  UpdateCalls(Result<Updater> updater, std::shared_ptr<RestartTarget> restart) {
    if (updater) {
      state_ = std::make_shared<UpdaterState>(std::move(updater).value(), std::move(restart));
    } else {
      spdlog::warn("update: the updater cannot work: {}", updater.error());
      unusable_ = updater.error();
    }
  }

  // The operation `name`, run by `run`, which hears its own name; when the updater cannot
  // work, every operation answers why instead.
  static Operation operation(std::shared_ptr<UpdateCalls> calls, std::string_view name,
                             void (UpdateCalls::*run)(ServiceHost&, const CallArgs&,
                                                      std::string_view, CallReply)) {
    return {name, [calls = std::move(calls), run, name](ServiceHost& host, const CallArgs& args,
                                                        CallReply reply) {
              if (!calls->state_) return reply(fail(calls->unusable_));
              ((*calls).*run)(host, args, name, std::move(reply));
            }};
  }

  void on_check(ServiceHost&, const CallArgs&, std::string_view, CallReply reply) {
    check(std::move(reply));
  }
  void on_install(ServiceHost&, const CallArgs&, std::string_view, CallReply reply) {
    install(std::move(reply));
  }

  // download and download_and_install: a release that check found, and maybe a progress id.
  void on_download(ServiceHost& host, const CallArgs& args, std::string_view operation,
                   CallReply reply) {
    const std::optional<std::int64_t> rid = args.whole("rid");
    std::optional<Release> release = rid ? state_->release(*rid) : std::nullopt;
    if (!release) {
      return reply(fail("updater|" + std::string(operation) +
                        " needs the rid of a release that check found"));
    }
    const std::optional<std::int64_t> progress_id = args.whole("progress");
    update::DownloadProgress progress;
    if (progress_id) {
      progress = [events = host.events().shared_from_this(),
                  id = *progress_id](const DownloadEvent& event) {
        events->emit(kProgressEvent, event_json(id, event));
      };
    }
    if (operation == "download") {
      return download(std::move(*release), std::move(progress), std::move(reply));
    }
    download_and_install(std::move(*release), std::move(progress), std::move(reply));
  }

 private:
  void check(CallReply reply) {
    run_in_background(std::move(reply), [state = state_]() -> CallResult {
      Result<std::optional<Release>> checked = state->updater.check();
      if (!checked) {
        spdlog::warn("update: the check failed: {}", checked.error());
        return fail(checked.error());
      }
      if (!*checked) return Json(nullptr);
      return state->keep_release(std::move(**checked));
    });
  }

  void download(Release release, update::DownloadProgress progress, CallReply reply) {
    auto work = [state = state_, release = std::move(release),
                 progress = std::move(progress)]() -> CallResult {
      Result<VerifiedPackage> package = state->updater.download(release, progress);
      if (!package) return fail(package.error());
      platform::MutexLock lock(state->mutex);
      state->downloaded = std::move(package).value();
      return Json(nullptr);
    };
    run_in_background(std::move(reply), std::move(work));
  }

  void install(CallReply reply) {
    auto install = std::make_shared<InstallUnderWay>(state_->restart);
    auto work = [state = state_, install]() -> CallResult {
      std::optional<VerifiedPackage> package;
      {
        platform::MutexLock lock(state->mutex);
        package.swap(state->downloaded);
      }
      if (!package) return fail("updater|install needs a package that download kept");
      install->begin();
      if (auto installed = state->updater.install(std::move(*package)); !installed) {
        spdlog::warn("update: {}", installed.error());
        install->failed(installed.error());
        return fail(installed.error());
      }
      install->succeeded(state->updater.program_to_restart());
      return Json(nullptr);
    };
    run_in_background(std::move(reply), std::move(work), [install] { install->end(); });
  }

  void download_and_install(Release release, update::DownloadProgress progress, CallReply reply) {
    auto install = std::make_shared<InstallUnderWay>(state_->restart);
    auto work = [state = state_, release = std::move(release), progress = std::move(progress),
                 install]() -> CallResult {
      // The page offers the restart once the download has finished: from then on, before the
      // page hears of it, a restart waits for the install.
      const auto step = [&](const DownloadEvent& event) {
        if (event.kind == DownloadEvent::Kind::kFinished) install->begin();
        if (progress) progress(event);
      };
      Result<void> done = state->updater.download_and_install(release, step);
      if (!done) {
        spdlog::warn("update: {}", done.error());
        install->failed(done.error());
        return fail(done.error());
      }
      install->succeeded(state->updater.program_to_restart());
      return Json(nullptr);
    };
    run_in_background(std::move(reply), std::move(work), [install] { install->end(); });
  }

  std::shared_ptr<UpdaterState> state_;  // Null when the settings are unusable.
  std::string unusable_;                 // Why, then.
};

}  // namespace

std::unique_ptr<Service> make_update_service(update::UpdaterSettings settings,
                                             std::shared_ptr<RestartTarget> restart) {
  auto calls =
      std::make_shared<UpdateCalls>(Updater::create(std::move(settings)), std::move(restart));
  return std::make_unique<Service>(
      "updater",
      std::vector<Operation>{
          UpdateCalls::operation(calls, "check", &UpdateCalls::on_check),
          UpdateCalls::operation(calls, "download", &UpdateCalls::on_download),
          UpdateCalls::operation(calls, "install", &UpdateCalls::on_install),
          UpdateCalls::operation(calls, "download_and_install", &UpdateCalls::on_download),
      });
}

}  // namespace framora::desktop
