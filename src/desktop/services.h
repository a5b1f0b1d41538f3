// The platform services the page may call (subject to the grant), each made by one function
// as a table of its operations.
// The window's own operations are a service of their own (window_service.h).
#ifndef FRAMORA_DESKTOP_SERVICES_H_
#define FRAMORA_DESKTOP_SERVICES_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/restart_target.h"
#include "desktop/service.h"

namespace framora::desktop {

// "app": name, version, identifier, shell_version (the WebKitGTK version), and launch_path:
// `launch_path`, the video the program was started with (as a file manager's "Open With"
// does), or null. The page asks for it once it has started, so nothing is lost to a page
// that is not yet listening.
std::unique_ptr<Service> make_app_service(std::optional<std::string> launch_path);

// "event": emit {event, payload} sends an event to every listener of the page.
std::unique_ptr<Service> make_event_service();

// "process": restart ends the program and starts it again with the same arguments: the
// program that `restart` decides (restart_target.h), once any update's install has ended.
// The window stays open meanwhile; a restart that the target refuses (the install failed,
// or did not end in time) answers its reason and the program goes on.
std::unique_ptr<Service> make_process_service(std::shared_ptr<RestartTarget> restart);

// The opener's operation the page script calls for links that leave the window.
inline constexpr std::string_view kOpenUrl = "open_url";

// "opener": open_url {url} hands an http, https, mailto or tel address to the system's
// program for it (any other scheme is refused); reveal_item_in_dir {path} opens the folder
// that holds the file; open_path {path} opens the folder in the file manager when it is an
// output folder of one of this process's runs (or a folder inside one), and refuses any
// other path.
std::unique_ptr<Service> make_opener_service();

// "dialog": open {directory, multiple, filters: [{name, extensions}], title} answers a path
// (an array of paths with multiple) or null when cancelled; save {filters, title} a path or
// null; message {message, title} null; ask and confirm true or false. Native dialogs, modal
// to the window; open takes the answers of `scripted` first while there are any (automated
// tests; see DesktopShell::dialog_answers()). `scripted` must not be null.
std::unique_ptr<Service> make_dialog_service(std::shared_ptr<DialogAnswers> scripted);

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_SERVICES_H_
