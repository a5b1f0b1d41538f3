// The application context: the configuration fixed at build time, the embedded page and the
// grant. Built once at start-up, on its own thread with an 8 MiB stack, then handed to the
// shell's event loop, which owns it from then on.
#ifndef FRAMORA_DESKTOP_APP_CONTEXT_H_
#define FRAMORA_DESKTOP_APP_CONTEXT_H_

#include <optional>
#include <string>
#include <string_view>

#include "desktop/page_assets.h"
#include "desktop/permission_set.h"
#include "platform/result.h"

namespace framora::desktop {

// The one window of the program.
struct WindowConfig {
  std::string label = "main";
  std::string title = "Framora";
  std::string page = "index.html";
  int width = 1200;  // Logical pixels; no minimum or maximum size.
  int height = 800;
  bool centred = true;
  bool resizable = true;
  bool decorations = false;  // The page draws its own title bar.
};

struct AppConfig {
  std::string product_name = "Framora";
  std::string version;  // The build's version (platform/version.h).
  std::string identifier = "org.framora.Framora";
  WindowConfig window;
  // The page's origin: the embedded files are served as framora://app/<file>.
  std::string page_scheme = "framora";
  std::string page_host = "app";
  // Development builds only: the page comes from this server instead of the embedded files.
  std::optional<std::string> dev_page_url;
  // Sent with every embedded page file: scripts and styles only from the page itself,
  // pictures from the page and from the picture scheme, nothing else.
  std::string content_security_policy;

  // "framora://app/" — every address of the embedded page starts with it.
  std::string page_origin() const;
  // The address the window loads first.
  std::string start_url() const;
  // Whether `uri` is an address of the program's page (the embedded files, or the
  // development server when there is one). The window shows nothing else and takes calls
  // from nothing else.
  bool is_page_address(std::string_view uri) const;
};

struct AppContext {
  AppConfig config;
  PageAssets page;
  PermissionSet permissions;
};

// The configuration of this build. Never fails.
AppConfig program_config();

// Builds the context: configuration, embedded page (fails when it lacks index.html), grant.
Result<AppContext> build_app_context();

// Runs build_app_context() on a new thread with an 8 MiB stack and waits for it. Does not
// return on failure: when the thread cannot be created the process stops with "unable to
// create thread with 8MiB stack: <system error>"; when building fails it writes that the
// context panicked during creation and exits at once with status 101.
AppContext build_app_context_on_large_stack();

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_APP_CONTEXT_H_
