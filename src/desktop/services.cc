#include "desktop/services.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include "desktop/app_context.h"
#include "desktop/event_channel.h"
#include "desktop/glib_ptr.h"
#include "desktop/main_thread.h"
#include "desktop/picture_registry.h"

namespace framora::desktop {
namespace {

std::string unknown_operation(std::string_view service, std::string_view operation) {
  return std::string(service) + " has no operation " + std::string(operation);
}

// The text argument `key`, or nothing when it is absent or not a string.
std::optional<std::string> text_arg(const Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool flag_arg(const Json& args, const char* key) {
  if (!args.is_object()) return false;
  const auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// Hands `uri` to the system's default program for it and replies when it has started.
void launch_default(const std::string& uri, GtkWindow* window, CallReply reply) {
  const GObjectPtr<GdkAppLaunchContext> launch(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window))));
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), G_APP_LAUNCH_CONTEXT(launch.get()), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CallReply> answer(static_cast<CallReply*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) {
          (*answer)(Json(nullptr));
          return;
        }
        const GErrorPtr failure(error);
        spdlog::warn("opener: {}", failure->message);
        (*answer)(fail(failure->message));
      },
      new CallReply(std::move(reply)));
}

class AppService : public Service {
 public:
  explicit AppService(std::optional<std::string> launch_path)
      : launch_path_(std::move(launch_path)) {}

  std::string_view name() const override { return "app"; }
  void call(ServiceHost& host, std::string_view operation, const Json&, CallReply reply) override {
    const AppConfig& config = host.config();
    if (operation == "name") return reply(Json(config.product_name));
    if (operation == "version") return reply(Json(config.version));
    if (operation == "identifier") return reply(Json(config.identifier));
    if (operation == "shell_version") {
      return reply(Json(std::to_string(webkit_get_major_version()) + "." +
                        std::to_string(webkit_get_minor_version()) + "." +
                        std::to_string(webkit_get_micro_version())));
    }
    if (operation == "launch_path")
      return reply(launch_path_ ? Json(*launch_path_) : Json(nullptr));
    reply(fail(unknown_operation(name(), operation)));
  }

 private:
  const std::optional<std::string> launch_path_;
};

class EventService : public Service {
 public:
  std::string_view name() const override { return "event"; }
  void call(ServiceHost& host, std::string_view operation, const Json& args,
            CallReply reply) override {
    if (operation != "emit") return reply(fail(unknown_operation(name(), operation)));
    const auto event = text_arg(args, "event");
    if (!event) return reply(fail("event|emit needs the text argument event"));
    host.events().emit(*event, args.value("payload", Json(nullptr)));
    reply(Json(nullptr));
  }
};

class ProcessService : public Service {
 public:
  explicit ProcessService(std::shared_ptr<RestartTarget> restart) : restart_(std::move(restart)) {}
  std::string_view name() const override { return "process"; }
  void call(ServiceHost& host, std::string_view operation, const Json&, CallReply reply) override {
    if (operation != "restart") return reply(fail(unknown_operation(name(), operation)));
    // Deciding may wait for an install, off the window's thread. The host is the window,
    // which lives as long as the loop; work handed back to the loop runs only while it runs.
    std::thread([restart = restart_, reply = std::move(reply), &host] {
      Result<std::filesystem::path> decided = restart->decide(kInstallWaitLimit);
      run_on_main_thread([reply, &host, decided = std::move(decided)] {
        if (!decided) {
          spdlog::warn("restart: refused: {}", decided.error());
          return reply(fail(decided.error()));
        }
        reply(Json(nullptr));
        host.restart();
      });
    }).detach();
  }

 private:
  const std::shared_ptr<RestartTarget> restart_;
};

class OpenerService : public Service {
 public:
  std::string_view name() const override { return "opener"; }
  void call(ServiceHost& host, std::string_view operation, const Json& args,
            CallReply reply) override {
    if (operation == "open_url") {
      const auto url = text_arg(args, "url");
      if (!url) return reply(fail("opener|open_url needs the text argument url"));
      const char* scheme = g_uri_peek_scheme(url->c_str());
      const std::string_view s = scheme != nullptr ? scheme : "";
      if (s != "http" && s != "https" && s != "mailto" && s != "tel") {
        spdlog::warn("opener: refused to open {}", *url);
        return reply(fail("the opener only opens http, https, mailto and tel addresses"));
      }
      spdlog::info("opener: opening {}", *url);
      return launch_default(*url, host.window(), std::move(reply));
    }
    if (operation == "reveal_item_in_dir") {
      const auto path = text_arg(args, "path");
      if (!path) return reply(fail("opener|reveal_item_in_dir needs the text argument path"));
      const GCharPtr folder(g_path_get_dirname(path->c_str()));
      const GCharPtr uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
      if (uri == nullptr) return reply(fail("not an absolute path: " + *path));
      return launch_default(uri.get(), host.window(), std::move(reply));
    }
    if (operation == "open_path") {
      const auto path = text_arg(args, "path");
      if (!path) return reply(fail("opener|open_path needs the text argument path"));
      // Only what this process's runs wrote: the page cannot open other places through it.
      const auto folder = host.pictures().output_folder(*path);
      if (!folder) {
        spdlog::warn("opener: refused to open {}", *path);
        return reply(
            fail("the opener only opens the output folders of this program's runs: " + *path));
      }
      const GCharPtr uri(g_filename_to_uri(folder->c_str(), nullptr, nullptr));
      if (uri == nullptr) return reply(fail("cannot open " + *path));
      spdlog::info("opener: opening {}", folder->string());
      return launch_default(uri.get(), host.window(), std::move(reply));
    }
    reply(fail(unknown_operation(name(), operation)));
  }
};

// Adds the page's filters ([{name, extensions: ["mp4", ...]}]) to a file chooser.
void add_filters(GtkFileChooser* chooser, const Json& args) {
  if (!args.is_object() || !args.contains("filters") || !args["filters"].is_array()) return;
  for (const Json& filter : args["filters"]) {
    if (!filter.is_object()) continue;
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.value("name", std::string()).c_str());
    if (filter.contains("extensions") && filter["extensions"].is_array()) {
      for (const Json& extension : filter["extensions"]) {
        if (!extension.is_string()) continue;
        // Match the extension in any case: "*.[mM][pP]4".
        std::string pattern = "*.";
        for (char c : extension.get<std::string>()) {
          if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += g_ascii_tolower(c);
            pattern += g_ascii_toupper(c);
            pattern += ']';
          } else {
            pattern += c;
          }
        }
        gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// A file chooser waiting for the user. Owns the dialog: it goes with the answer.
struct PendingChooser {
  CallReply reply;
  bool multiple = false;  // Answer an array of paths.
  GObjectPtr<GtkFileChooserNative> dialog;
};

struct PendingMessage {
  CallReply reply;
  bool yes_no = false;  // Answer true or false; otherwise null.
};

class DialogService : public Service {
 public:
  std::string_view name() const override { return "dialog"; }
  void call(ServiceHost& host, std::string_view operation, const Json& args,
            CallReply reply) override {
    if (operation == "open" || operation == "save") {
      return choose(host, operation == "save", args, std::move(reply));
    }
    if (operation == "message" || operation == "ask" || operation == "confirm") {
      return show_message(host, operation, args, std::move(reply));
    }
    reply(fail(unknown_operation(name(), operation)));
  }

 private:
  static void choose(ServiceHost& host, bool save, const Json& args, CallReply reply) {
    const bool directory = flag_arg(args, "directory");
    const bool multiple = !save && flag_arg(args, "multiple");
    if (!save) {
      if (auto scripted = host.dialog_answers().next()) {
        spdlog::debug("dialog: scripted answer");
        if (!*scripted) return reply(Json(nullptr));
        return reply(multiple ? Json::array({**scripted}) : Json(**scripted));
      }
    }
    const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = text_arg(args, "title")
                                  .value_or(save        ? "Save File"
                                            : directory ? "Choose Folder"
                                                        : "Open File");
    GObjectPtr<GtkFileChooserNative> dialog(
        gtk_file_chooser_native_new(title.c_str(), host.window(), action, nullptr, nullptr));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!directory) add_filters(chooser, args);
    if (const auto start = text_arg(args, "defaultPath")) {
      if (g_file_test(start->c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, start->c_str());
      }
    }
    GtkNativeDialog* native = GTK_NATIVE_DIALOG(dialog.get());
    gtk_native_dialog_set_modal(native, TRUE);
    auto* pending_chooser = new PendingChooser{std::move(reply), multiple, std::move(dialog)};
    g_signal_connect(native, "response",
                     G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
                       std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(data));
                       Json answer(nullptr);
                       if (response == GTK_RESPONSE_ACCEPT) {
                         GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(self));
                         Json paths = Json::array();
                         for (GSList* it = files; it != nullptr; it = it->next) {
                           paths.push_back(static_cast<const char*>(it->data));
                         }
                         g_slist_free_full(files, g_free);
                         if (pending->multiple) {
                           answer = std::move(paths);
                         } else if (!paths.empty()) {
                           answer = paths.front();
                         }
                       }
                       pending->reply(std::move(answer));
                     }),
                     pending_chooser);
    gtk_native_dialog_show(native);
  }

  static void show_message(ServiceHost& host, std::string_view operation, const Json& args,
                           CallReply reply) {
    const std::string message = text_arg(args, "message").value_or("");
    const std::string title = text_arg(args, "title").value_or(host.config().product_name);
    const GtkButtonsType buttons = operation == "message" ? GTK_BUTTONS_OK
                                   : operation == "ask"   ? GTK_BUTTONS_YES_NO
                                                          : GTK_BUTTONS_OK_CANCEL;
    GtkWidget* dialog = gtk_message_dialog_new(host.window(), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               buttons, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    auto* pending_message = new PendingMessage{std::move(reply), operation != "message"};
    g_signal_connect(
        dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
          std::unique_ptr<PendingMessage> pending(static_cast<PendingMessage*>(data));
          if (pending->yes_no) {
            pending->reply(Json(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK));
          } else {
            pending->reply(Json(nullptr));
          }
          gtk_widget_destroy(GTK_WIDGET(self));
        }),
        pending_message);
    gtk_widget_show(dialog);
  }
};

}  // namespace

Result<DialogAnswers> DialogAnswers::parse(std::string_view json_text) {
  const Json list = Json::parse(json_text, nullptr, false);
  if (!list.is_array()) return fail("dialog answers must be a JSON array");
  DialogAnswers answers;
  for (const Json& entry : list) {
    if (entry.is_null()) {
      answers.answers_.emplace_back(std::nullopt);
    } else if (entry.is_string()) {
      answers.answers_.emplace_back(entry.get<std::string>());
    } else {
      return fail("dialog answers must be texts or null");
    }
  }
  return answers;
}

std::optional<std::optional<std::string>> DialogAnswers::next() {
  if (answers_.empty()) return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::unique_ptr<Service> make_app_service(std::optional<std::string> launch_path) {
  return std::make_unique<AppService>(std::move(launch_path));
}
std::unique_ptr<Service> make_event_service() { return std::make_unique<EventService>(); }
std::unique_ptr<Service> make_process_service(std::shared_ptr<RestartTarget> restart) {
  return std::make_unique<ProcessService>(std::move(restart));
}
std::unique_ptr<Service> make_opener_service() { return std::make_unique<OpenerService>(); }
std::unique_ptr<Service> make_dialog_service() { return std::make_unique<DialogService>(); }

}  // namespace framora::desktop
