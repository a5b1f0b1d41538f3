// The window "main": a frameless GTK window holding the WebKitGTK view of the page, with the
// page's two URI schemes, the navigation and context-menu rules, the bridge's message
// handler, the window operations and WebDriver automation.
//
// Window thread only. Created by DesktopShell::run(), which owns it and everything it
// borrows (the context, the services, the router, the channel and the registry).
#ifndef FRAMORA_DESKTOP_MAIN_WINDOW_H_
#define FRAMORA_DESKTOP_MAIN_WINDOW_H_

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/app_context.h"
#include "desktop/desktop_shell.h"
#include "desktop/service.h"

namespace framora::desktop {

// What the window borrows from the shell for its lifetime.
struct WindowParts {
  AppContext* context = nullptr;
  std::map<std::string, std::unique_ptr<Service>, std::less<>>* services = nullptr;
  CommandRouter* router = nullptr;
  std::shared_ptr<EventChannel> events;
  std::shared_ptr<PictureRegistry> pictures;
  DialogAnswers* dialog_answers = nullptr;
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
  DialogAnswers& dialog_answers() override { return *parts_.dialog_answers; }
  void close_window() override;
  void restart() override;

 private:
  // The last press of a mouse button on the view, where a window drag starts from.
  struct Press {
    guint button = 0;
    double x_root = 0;
    double y_root = 0;
    guint32 time = 0;
    bool held = false;
  };

  void create_view();
  void handle_call(JSCValue* message, WebKitScriptMessageReply* reply);
  void window_operation(std::string_view operation, const Json& args, CallReply reply);
  void start_dragging();
  bool is_page_address(std::string_view uri) const;
  void serve_page(WebKitURISchemeRequest* request);
  void serve_picture(WebKitURISchemeRequest* request);

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_button_press(GtkWidget* view, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  WindowParts parts_;
  WebKitWebContext* web_context_ = nullptr;  // Owned.
  GtkWindow* window_ = nullptr;              // Owned by GTK while shown; nullptr once gone.
  WebKitWebView* view_ = nullptr;            // Owned by window_.
  std::function<void()> on_closed_;
  GdkWindowState state_ = GdkWindowState(0);
  Press press_;
  std::optional<GdkWindowEdge> cursor_edge_;  // The edge whose resize cursor is shown.
  bool restart_requested_ = false;
};

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_MAIN_WINDOW_H_
