#include "desktop/desktop_shell.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <gtk/gtk.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include "desktop/main_window.h"
#include "desktop/services.h"
#include "desktop/window_service.h"
#include "platform/text.h"

namespace framora::desktop {
namespace {

constexpr const char* kDialogAnswersVariable = "FRAMORA_DIALOG_ANSWERS";

// Starts `program` with `argv` in this process's place. Returns only on failure, with its
// text.
std::string execute_again(const std::filesystem::path& program,
                          const std::vector<std::string>& argv) {
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  ::execv(program.c_str(), arguments.data());
  return "restart failed: " + program.string() + ": " + platform::system_message(errno);
}

}  // namespace

struct DesktopShell::Impl {
  ShellOptions options;
  ServiceMap services;
  CommandRouter router;
  std::shared_ptr<EventChannel> events = EventChannel::create();
  std::shared_ptr<PictureRegistry> pictures = std::make_shared<PictureRegistry>();
  std::shared_ptr<RestartTarget> restart_target = std::make_shared<RestartTarget>();
  std::shared_ptr<DialogAnswers> dialog_answers = std::make_shared<DialogAnswers>();
};

DesktopShell::DesktopShell(ShellOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  // The services every window has; the program registers the rest.
  register_service(make_app_service(impl_->options.launch_path));
  register_service(make_event_service());
  register_service(make_window_service());
}

DesktopShell::~DesktopShell() = default;

void DesktopShell::register_service(std::unique_ptr<Service> service) {
  std::string name(service->name());
  impl_->services.emplace(std::move(name), std::move(service));
}

void DesktopShell::set_command_router(CommandRouter router) { impl_->router = std::move(router); }

std::shared_ptr<EventChannel> DesktopShell::events() const { return impl_->events; }

std::shared_ptr<PictureRegistry> DesktopShell::pictures() const { return impl_->pictures; }

std::shared_ptr<RestartTarget> DesktopShell::restart_target() const {
  return impl_->restart_target;
}

std::shared_ptr<DialogAnswers> DesktopShell::dialog_answers() const {
  return impl_->dialog_answers;
}

Result<int> DesktopShell::run(AppContext context) {
  // The program name becomes the window's Wayland application id and its X11 class, which
  // is how a desktop ties the window to the desktop entry named after the same identifier.
  g_set_prgname(context.config.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  spdlog::debug("GTK started");
  if (!impl_->router) {
    impl_->router = [](const std::string& name, const Json&, CallReply reply) {
      reply(CallError{CallError::Kind::kShell, "command " + name + " not found"});
    };
  }

  // Scripted dialog answers exist for automated tests, and only with automation on.
  if (const char* scripted = std::getenv(kDialogAnswersVariable);
      scripted != nullptr && impl_->options.automation) {
    Result<DialogAnswers> parsed = DialogAnswers::parse(scripted);
    if (!parsed) return fail(std::string(kDialogAnswersVariable) + ": " + parsed.error());
    *impl_->dialog_answers = std::move(parsed).value();
  }

  bool restart = false;
  {
    WindowParts parts;
    parts.context = &context;
    parts.services = &impl_->services;
    parts.router = &impl_->router;
    parts.events = impl_->events;
    parts.pictures = impl_->pictures;
    parts.automation = impl_->options.automation;
    MainWindow window(std::move(parts));
    window.show([] { gtk_main_quit(); });
    gtk_main();
    restart = window.restart_requested();
  }
  spdlog::info("window main closed");
  if (restart && !impl_->options.argv.empty()) {
    // Decided, with any install ended, before the window closed (the process service).
    const std::filesystem::path program = impl_->restart_target->chosen();
    spdlog::info("starting {}", program.string());
    spdlog::default_logger()->flush();
    return fail(execute_again(program, impl_->options.argv));
  }
  return 0;
}

}  // namespace framora::desktop
