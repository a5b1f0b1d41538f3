#include "desktop/main_window.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>

#include "desktop/file_drop.h"
#include "desktop/uri_schemes.h"

namespace framora::desktop {
namespace {

using ApplicationInfoPtr =
    std::unique_ptr<WebKitApplicationInfo, GReleaser<webkit_application_info_unref>>;

}  // namespace

MainWindow::MainWindow(WindowParts parts)
    : parts_(std::move(parts)), bridge_(*parts_.context, *parts_.services, *parts_.router, *this) {
  create_view();
}

MainWindow::~MainWindow() {
  parts_.events->attach(nullptr);
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

void MainWindow::create_view() {
  const AppConfig& config = parts_.context->config;
  // Ephemeral: the page keeps no cookies, storage or caches on disk between starts.
  web_context_.reset(webkit_web_context_new_ephemeral());
  register_uri_schemes(web_context_.get(), *parts_.context, parts_.pictures);
  if (parts_.automation) {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(web_context_.get(), "automation-started", G_CALLBACK(on_automation_started),
                     this);
  }

  const GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  bridge_.install(content.get());
  // Painted on the processor (below), a backdrop blur is worked out again for every frame in
  // which anything inside or behind a card changes, and that is most of the page's frame time
  // during a run. Behind the page's translucent cards lies only its flat background, which a
  // blur leaves as it is, so the page looks the same without it.
  WebKitUserStyleSheet* no_backdrop_blur = webkit_user_style_sheet_new(
      "*,*::before,*::after{backdrop-filter:none!important;-webkit-backdrop-filter:none!important}",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content.get(), no_backdrop_blur);
  webkit_user_style_sheet_unref(no_backdrop_blur);

  const GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), config.dev_page_url.has_value());
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  // Under automation the page's console goes to standard output, for the tests' diagnostics.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), parts_.automation);
  webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);
  // The page is flat and two-dimensional: painted on the processor, a frame stays short.
  // Composited through OpenGL, every change of the page costs half a second a frame wherever
  // OpenGL runs in software (virtual machines, remote desktops, Xvfb), which during a run is
  // several times a second (bench/frame_time.mjs).
  webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                       "user-content-manager", content.get(), "settings",
                                       settings.get(), "is-controlled-by-automation",
                                       parts_.automation, nullptr));
  bridge_.set_view(view_);
  frame_.attach(GTK_WIDGET(view_));

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // No default context menu: the page offers its own controls.
  g_signal_connect(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) { return TRUE; }),
                   nullptr);
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     static_cast<MainWindow*>(self)->close_window();
                   }),
                   this);
  g_signal_connect(
      view_, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
        if (event == WEBKIT_LOAD_FINISHED) {
          spdlog::info("window main: page loaded from {}", webkit_web_view_get_uri(view));
        }
      }),
      nullptr);
  g_signal_connect(
      view_, "load-failed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
        spdlog::error("window main: the page failed to load from {}: {}", uri, error->message);
        return FALSE;
      }),
      nullptr);
  g_signal_connect(
      view_, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
        spdlog::error("window main: the page's process ended; reloading");
        webkit_web_view_reload(view);
      }),
      nullptr);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const WindowConfig& window_config = config.window;
  gtk_window_set_title(window_, window_config.title.c_str());
  gtk_window_set_default_size(window_, window_config.width, window_config.height);
  gtk_window_set_resizable(window_, window_config.resizable);
  gtk_window_set_decorated(window_, window_config.decorations);
  if (window_config.centred) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_role(window_, window_config.label.c_str());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  accept_file_drops(window_, GTK_WIDGET(view_), parts_.events.get());
  g_signal_connect(window_, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer) {
                     spdlog::debug("window main: state {:#x}",
                                   static_cast<unsigned>(event->new_window_state));
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<MainWindow*>(self)->forget_window();
                   }),
                   this);
  parts_.events->attach(view_);
}

void MainWindow::forget_window() {
  parts_.events->attach(nullptr);
  bridge_.set_view(nullptr);
  window_ = nullptr;
  view_ = nullptr;
  if (on_closed_) on_closed_();
}

void MainWindow::show(std::function<void()> on_closed) {
  on_closed_ = std::move(on_closed);
  const std::string url = parts_.context->config.start_url();
  webkit_web_view_load_uri(view_, url.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  spdlog::info("window main: {}x{}, loading {}", parts_.context->config.window.width,
               parts_.context->config.window.height, url);
}

void MainWindow::close_window() {
  if (window_ == nullptr) return;
  spdlog::info("window main: closing");
  // Later, so that a call that asked for it can still be answered first.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<MainWindow*>(data);
        if (self->window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(self->window_));
        return G_SOURCE_REMOVE;
      },
      this);
}

void MainWindow::restart() {
  spdlog::info("restarting");
  restart_requested_ = true;
  close_window();
}

void MainWindow::start_dragging() {
  if (window_ != nullptr) frame_.start_dragging(window_);
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = uri != nullptr ? uri : "";
  // The window shows its own page and nothing else, in itself only.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      window->parts_.context->config.is_page_address(address)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  spdlog::warn("window main: refused to navigate to {}", address);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                       gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  const AppConfig& config = window->parts_.context->config;
  unsigned major = 0;
  unsigned minor = 0;
  unsigned micro = 0;
  std::sscanf(config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  const ApplicationInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), config.product_name.c_str());
  webkit_application_info_set_version(info.get(), static_cast<guint64>(major),
                                      static_cast<guint64>(minor), static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info.get());
  // The session drives the one window there is.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     return static_cast<MainWindow*>(data)->view_;
                   }),
                   window);
  spdlog::info("automation: session started");
}

}  // namespace framora::desktop
