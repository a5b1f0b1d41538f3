#include "desktop/main_window.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <utility>

#include <gio/gunixinputstream.h>
#include <spdlog/spdlog.h>

#include "desktop/main_thread.h"
#include "desktop/page_script.h"
#include "desktop/picture_address.h"

namespace framora::desktop {
namespace {

// The page's answer channel for one call: answers once, on the window's thread, with the
// envelope {"ok": value} or {"err": text} that the page script unpacks.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~PendingReply() {
    // GLib objects of the page go back on the window's thread.
    run_on_main_thread([reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  void answer(Result<Json> result) {
    if (answered_.exchange(true)) return;
    Json envelope = Json::object();
    if (result) {
      envelope["ok"] = std::move(result).value();
    } else {
      envelope["err"] = result.error();
    }
    std::string text = json_text(envelope);
    run_on_main_thread([reply = reply_, context = context_, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

// Finishes a scheme request with `status` and a short text body.
void finish_with_status(WebKitURISchemeRequest* request, int status, const char* text) {
  GInputStream* stream = g_memory_input_stream_new_from_data(text, -1, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, -1);
  webkit_uri_scheme_response_set_status(response, status, text);
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Finishes a scheme request with `stream` of `size` bytes (-1: unknown).
void finish_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size,
                        const std::string& content_type, const std::string& policy) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (!policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // Takes the headers.
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// How close to the border of the frameless window a press resizes it, in logical pixels.
constexpr int kResizeBorder = 5;

// The edge or corner of `window` that a pointer at (x, y) on `view` (which fills the window)
// would resize, or nothing in the inside, or when the window cannot be resized now.
std::optional<GdkWindowEdge> resize_edge(GtkWindow* window, GtkWidget* view, double x, double y,
                                         GdkWindowState state) {
  if (!gtk_window_get_resizable(window) ||
      (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0) {
    return std::nullopt;
  }
  const int width = gtk_widget_get_allocated_width(view);
  const int height = gtk_widget_get_allocated_height(view);
  const bool left = x < kResizeBorder;
  const bool right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder;
  const bool bottom = y >= height - kResizeBorder;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH:
      return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_WINDOW_EDGE_WEST:
      return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
      return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH:
      return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      return "se-resize";
  }
  return "default";
}

Json size_json(int width, int height, int scale) {
  Json size = Json::object();
  size["width"] = width * scale;
  size["height"] = height * scale;
  return size;
}

Json position_json(int x, int y, int scale) {
  Json position = Json::object();
  position["x"] = x * scale;
  position["y"] = y * scale;
  return position;
}

Json monitor_json(GdkMonitor* monitor) {
  if (monitor == nullptr) return Json(nullptr);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  Json json = Json::object();
  json["name"] = model != nullptr ? Json(model) : Json(nullptr);
  json["position"] = position_json(area.x, area.y, scale);
  json["size"] = size_json(area.width, area.height, scale);
  json["scaleFactor"] = scale;
  return json;
}

}  // namespace

MainWindow::MainWindow(WindowParts parts) : parts_(std::move(parts)) { create_view(); }

MainWindow::~MainWindow() {
  parts_.events->attach(nullptr);
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
  g_clear_object(&web_context_);
}

void MainWindow::create_view() {
  const AppConfig& config = parts_.context->config;
  // Ephemeral: the page keeps no cookies, storage or caches on disk between starts.
  web_context_ = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(
      web_context_, config.page_scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<MainWindow*>(self)->serve_page(request);
      },
      this, nullptr);
  webkit_web_context_register_uri_scheme(
      web_context_, kPictureScheme,
      [](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<MainWindow*>(self)->serve_picture(request);
      },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, config.page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config.page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, kPictureScheme);

  if (parts_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(page_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-with-reply-received", G_CALLBACK(on_script_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, kBridgeHandlerName, nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, config.dev_page_url.has_value());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Under automation the page's console goes to standard output, for the tests' diagnostics.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, parts_.automation);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                       "user-content-manager", content, "settings", settings,
                                       "is-controlled-by-automation", parts_.automation, nullptr));
  g_object_unref(content);
  g_object_unref(settings);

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
  gtk_widget_add_events(GTK_WIDGET(view_),
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(view_, "motion-notify-event", G_CALLBACK(on_motion), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const WindowConfig& settings_of_window = config.window;
  gtk_window_set_title(window_, settings_of_window.title.c_str());
  gtk_window_set_default_size(window_, settings_of_window.width, settings_of_window.height);
  gtk_window_set_resizable(window_, settings_of_window.resizable);
  gtk_window_set_decorated(window_, settings_of_window.decorations);
  if (settings_of_window.centred) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_role(window_, settings_of_window.label.c_str());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<MainWindow*>(data);
                     self->parts_.events->attach(nullptr);
                     self->window_ = nullptr;
                     self->view_ = nullptr;
                     if (self->on_closed_) self->on_closed_();
                   }),
                   this);
  parts_.events->attach(view_);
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

bool MainWindow::is_page_address(std::string_view uri) const {
  const AppConfig& config = parts_.context->config;
  if (config.dev_page_url && uri.starts_with(*config.dev_page_url)) return true;
  return uri.starts_with(config.page_origin());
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
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && window->is_page_address(address)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  spdlog::warn("window main: refused to navigate to {}", address);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean MainWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                       WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<MainWindow*>(self)->handle_call(message, reply);
  return TRUE;
}

void MainWindow::handle_call(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  CallReply answer = [pending](Result<Json> result) { pending->answer(std::move(result)); };

  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  if (uri == nullptr || !is_page_address(uri)) {
    spdlog::error("bridge: refused a call from {}", uri != nullptr ? uri : "no page");
    return answer(fail("calls are accepted only from the program's page"));
  }
  Json call;
  if (jsc_value_is_string(message)) {
    gchar* text = jsc_value_to_string(message);
    call = Json::parse(text, nullptr, false);
    g_free(text);
  }
  if (!call.is_object() || !call.contains("name") || !call["name"].is_string()) {
    return answer(fail("malformed call"));
  }
  const std::string name = call["name"].get<std::string>();
  Json args = call.value("args", Json::object());
  spdlog::debug("bridge: {}", name);

  const std::optional<ServiceCall> service_call = parse_service_call(name);
  if (!service_call) return (*parts_.router)(name, args, std::move(answer));

  const std::string& label = parts_.context->config.window.label;
  if (!parts_.context->permissions.allows(label, *service_call)) {
    std::string text = PermissionSet::refusal_text(label, *service_call);
    spdlog::error("bridge: {}", text);
    return answer(fail(std::move(text)));
  }
  if (service_call->service == "window") {
    return window_operation(service_call->operation, args, std::move(answer));
  }
  const auto service = parts_.services->find(service_call->service);
  if (service == parts_.services->end()) {
    return answer(fail("the service " + service_call->service + " is not available"));
  }
  service->second->call(*this, service_call->operation, args, std::move(answer));
}

void MainWindow::window_operation(std::string_view operation, const Json& args, CallReply reply) {
  if (window_ == nullptr) return reply(fail("the window is closed"));
  GtkWidget* widget = GTK_WIDGET(window_);
  const int scale = gtk_widget_get_scale_factor(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  const auto flag = [&](GdkWindowState bit) { return Json((state_ & bit) != 0); };

  if (operation == "close") {
    reply(Json(nullptr));
    return close_window();
  }
  if (operation == "minimize") {
    gtk_window_iconify(window_);
    return reply(Json(nullptr));
  }
  if (operation == "set_title") {
    if (!args.is_object() || !args.contains("title") || !args["title"].is_string()) {
      return reply(fail("window|set_title needs the text argument title"));
    }
    gtk_window_set_title(window_, args["title"].get<std::string>().c_str());
    return reply(Json(nullptr));
  }
  if (operation == "start_dragging") {
    start_dragging();
    return reply(Json(nullptr));
  }
  if (operation == "internal_toggle_maximize") {
    if (gtk_window_get_resizable(window_)) {
      if (state_ & GDK_WINDOW_STATE_MAXIMIZED) {
        gtk_window_unmaximize(window_);
      } else {
        gtk_window_maximize(window_);
      }
    }
    return reply(Json(nullptr));
  }
  if (operation == "title") return reply(Json(gtk_window_get_title(window_)));
  if (operation == "theme") {
    gboolean prefer_dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                 nullptr);
    return reply(Json(prefer_dark ? "dark" : "light"));
  }
  if (operation == "outer_position" || operation == "inner_position") {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window_, &x, &y);
    return reply(position_json(x, y, scale));
  }
  if (operation == "outer_size" || operation == "inner_size") {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window_, &width, &height);
    return reply(size_json(width, height, scale));
  }
  if (operation == "scale_factor") return reply(Json(scale));
  if (operation == "current_monitor") {
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    return reply(monitor_json(
        gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr));
  }
  if (operation == "primary_monitor") {
    return reply(monitor_json(gdk_display_get_primary_monitor(display)));
  }
  if (operation == "available_monitors") {
    Json monitors = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return reply(std::move(monitors));
  }
  if (operation == "cursor_position") {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return reply(position_json(x, y, scale));
  }
  if (operation == "is_fullscreen") return reply(flag(GDK_WINDOW_STATE_FULLSCREEN));
  if (operation == "is_minimized") return reply(flag(GDK_WINDOW_STATE_ICONIFIED));
  if (operation == "is_maximized") return reply(flag(GDK_WINDOW_STATE_MAXIMIZED));
  if (operation == "is_focused") return reply(Json(gtk_window_is_active(window_) == TRUE));
  if (operation == "is_decorated") return reply(Json(gtk_window_get_decorated(window_) == TRUE));
  if (operation == "is_resizable" || operation == "is_maximizable") {
    return reply(Json(gtk_window_get_resizable(window_) == TRUE));
  }
  if (operation == "is_minimizable") return reply(Json(true));
  if (operation == "is_closable") return reply(Json(gtk_window_get_deletable(window_) == TRUE));
  if (operation == "is_visible") return reply(Json(gtk_widget_is_visible(widget) == TRUE));
  reply(fail("window has no operation " + std::string(operation)));
}

// The page asks for a drag right after the button went down on one of its drag areas; the
// window manager then moves the window with the pointer until the button is released.
void MainWindow::start_dragging() {
  if (!press_.held) return;
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_.button),
                             static_cast<gint>(press_.x_root), static_cast<gint>(press_.y_root),
                             press_.time);
}

gboolean MainWindow::on_button_press(GtkWidget* view, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (event->type != GDK_BUTTON_PRESS || window->window_ == nullptr) return FALSE;
  // The window has no frame of its own: its outermost pixels resize it.
  const auto edge = resize_edge(window->window_, view, event->x, event->y, window->state_);
  if (edge && event->button == GDK_BUTTON_PRIMARY) {
    gtk_window_begin_resize_drag(window->window_, *edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                 event->time);
    return TRUE;
  }
  Press& press = window->press_;
  press.button = event->button;
  press.x_root = event->x_root;
  press.y_root = event->y_root;
  press.time = event->time;
  press.held = true;
  return FALSE;  // The page sees every press.
}

gboolean MainWindow::on_button_release(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (event->button == window->press_.button) window->press_.held = false;
  return FALSE;
}

gboolean MainWindow::on_motion(GtkWidget* view, GdkEventMotion* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (window->window_ == nullptr || (event->state & GDK_BUTTON1_MASK) != 0) return FALSE;
  const auto edge = resize_edge(window->window_, view, event->x, event->y, window->state_);
  if (edge == window->cursor_edge_) return FALSE;
  window->cursor_edge_ = edge;
  // Inside, the page's own cursor is back as soon as the page sets one.
  GdkCursor* cursor =
      edge ? gdk_cursor_new_from_name(gtk_widget_get_display(view), cursor_name(*edge)) : nullptr;
  gdk_window_set_cursor(gtk_widget_get_window(view), cursor);
  if (cursor != nullptr) g_object_unref(cursor);
  return FALSE;
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->state_ = event->new_window_state;
  spdlog::debug("window main: state {:#x}", static_cast<unsigned>(window->state_));
  return FALSE;
}

void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                       gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  const AppConfig& config = window->parts_.context->config;
  unsigned major = 0;
  unsigned minor = 0;
  unsigned micro = 0;
  std::sscanf(config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, config.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(major),
                                      static_cast<guint64>(minor), static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session drives the one window there is.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     return static_cast<MainWindow*>(data)->view_;
                   }),
                   window);
  spdlog::info("automation: session started");
}

void MainWindow::serve_page(WebKitURISchemeRequest* request) {
  const AppConfig& config = parts_.context->config;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !std::string_view(uri).starts_with(config.page_origin())) {
    return finish_with_status(request, 404, "Not Found");
  }
  Result<PageFile> file = parts_.context->page.find(webkit_uri_scheme_request_get_path(request));
  if (!file) return finish_with_status(request, 404, "Not Found");
  GInputStream* stream = g_memory_input_stream_new_from_bytes(file->bytes);
  const gsize size = g_bytes_get_size(file->bytes);
  g_bytes_unref(file->bytes);
  finish_with_stream(request, stream, static_cast<gint64>(size), file->content_type,
                     config.content_security_policy);
  g_object_unref(stream);
}

void MainWindow::serve_picture(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto path = picture_path_of(uri != nullptr ? uri : "");
  if (!path) return finish_with_status(request, 403, "Forbidden");
  const std::string file_path = path->string();
  PictureFile picture = parts_.pictures->open(*path);
  switch (picture.status) {
    case PictureFile::Access::kOk: {
      GInputStream* stream = g_unix_input_stream_new(picture.fd, TRUE);
      finish_with_stream(request, stream, picture.size, picture.content_type, "");
      g_object_unref(stream);
      return;
    }
    case PictureFile::Access::kNotFound:
      spdlog::warn("pictures: no such picture {}", file_path);
      return finish_with_status(request, 404, "Not Found");
    case PictureFile::Access::kForbidden:
      spdlog::warn("pictures: refused {}", file_path);
      return finish_with_status(request, 403, "Forbidden");
  }
}

}  // namespace framora::desktop
