// The desktop shell: the GTK main loop with the one window "main", whose WebKitGTK view shows
// the embedded page, and the bridge between that page and the program.
//
// Set up in start-up order: construct (the services every window has: app, event, window),
// register the program's services, install the command router, then run() with the
// application context. The page reaches the program through invoke(name, args) (bridge.h):
// a name "plugin:SERVICE|OPERATION" goes, if the grant allows it, to the registered service;
// any other name goes to the command router. Events travel the other way through events().
// Window thread only, except events(), pictures() and restart_target(), whose objects are
// thread-safe.
#ifndef FRAMORA_DESKTOP_DESKTOP_SHELL_H_
#define FRAMORA_DESKTOP_DESKTOP_SHELL_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app_context.h"
#include "desktop/bridge.h"
#include "desktop/event_channel.h"
#include "desktop/picture_registry.h"
#include "desktop/restart_target.h"
#include "desktop/service.h"
#include "platform/result.h"

namespace framora::desktop {

struct ShellOptions {
  // Lets WebKit's WebDriver drive the window, and FRAMORA_DIALOG_ANSWERS answer its file
  // dialogs. Off unless the program was started with --automation.
  bool automation = false;
  // The program's own command line, for a restart.
  std::vector<std::string> argv;
  // The absolute path of the video given on the command line, if any; the page takes it
  // like a chosen video once it has started ("app|launch_path").
  std::optional<std::string> launch_path;
};

class DesktopShell {
 public:
  explicit DesktopShell(ShellOptions options);
  ~DesktopShell();
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  // Adds a service the page may call. REQUIRES: before run(); one service per name.
  void register_service(std::unique_ptr<Service> service);

  // Installs the handler of the program's commands. REQUIRES: before run().
  void set_command_router(CommandRouter router);

  // The event channel to the page; usable from any thread, before and after run().
  std::shared_ptr<EventChannel> events() const;

  // The folders whose pictures the page may show; any thread.
  std::shared_ptr<PictureRegistry> pictures() const;

  // What a restart starts (this program again, unless an installed update says otherwise);
  // any thread.
  std::shared_ptr<RestartTarget> restart_target() const;

  // The scripted answers for the file dialogs, for the dialog service: none, unless the
  // program runs for automation and FRAMORA_DIALOG_ANSWERS holds some when run() starts.
  // Window thread only.
  std::shared_ptr<DialogAnswers> dialog_answers() const;

  // Starts GTK, creates the window "main", loads the page and runs the loop until the window
  // has closed, then answers the exit status (0). After a restart request it starts the
  // program the restart target chose, with this process's arguments, in this process's place and
  // does not return. Fails when GTK cannot start
  // (no display) or the restart cannot start the program. Call once, on the process's main
  // thread.
  Result<int> run(AppContext context);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_DESKTOP_SHELL_H_
