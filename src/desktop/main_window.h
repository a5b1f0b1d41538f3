// The window "main": a frameless GTK window holding the WebKitGTK view of the page, with the
// navigation and context-menu rules and WebDriver automation. It puts together the parts
// that do the rest: the URI schemes (uri_schemes.h), the bridge (bridge.h), the frame
// (frameless_frame.h) and the event channel; the services reach the window through it as
// their ServiceHost.
//
// Window thread only. Created by DesktopShell::run(), which owns it and everything it
// borrows (the context, the services, the router, the channel and the registry).
#ifndef FRAMORA_DESKTOP_MAIN_WINDOW_H_
#define FRAMORA_DESKTOP_MAIN_WINDOW_H_

#include <functional>
#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/app_context.h"
#include "desktop/bridge.h"
#include "desktop/event_channel.h"
#include "desktop/frameless_frame.h"
#include "desktop/glib_ptr.h"
#include "desktop/picture_registry.h"
#include "desktop/service.h"

namespace framora::desktop {

// What the window borrows from the shell for its lifetime.
struct WindowParts {
  AppContext* context = nullptr;
  const ServiceMap* services = nullptr;
  const CommandRouter* router = nullptr;
  std::shared_ptr<EventChannel> events;
  std::shared_ptr<PictureRegistry> pictures;
  bool automation = false;
};

class MainWindow : public ServiceHost {
 public:
  explicit MainWindow(WindowParts parts);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window and loads the page. `on_closed` runs once the window is gone.
  void show(std::function<void()> on_closed);

  bool restart_requested() const { return restart_requested_; }

  // ServiceHost:
  GtkWindow* window() override { return window_; }
  const AppConfig& config() const override { return parts_.context->config; }
  EventChannel& events() override { return *parts_.events; }
  const PictureRegistry& pictures() const override { return *parts_.pictures; }
  void close_window() override;
  void restart() override;
  void start_dragging() override;

 private:
  void create_view();
  void forget_window();

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  WindowParts parts_;
  Bridge bridge_;
  FramelessFrame frame_;
  GObjectPtr<WebKitWebContext> web_context_;
  GtkWindow* window_ = nullptr;    // Owned by GTK while shown; nullptr once gone.
  WebKitWebView* view_ = nullptr;  // Owned by window_.
  std::function<void()> on_closed_;
  bool restart_requested_ = false;
};

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_MAIN_WINDOW_H_
