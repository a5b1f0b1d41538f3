/*
 * Builds the page's platform services (app, event, process, opener and dialog) as named tables of
 * operations, each taking the host, the call's arguments and a reply. The opener operations check
 * their argument, turn it into a URI and pass it to launch_default, which replies from the
 * callback of an asynchronous launch. The dialog operations show modal GTK dialogs and move the
 * reply, with anything else the answer needs, into a heap record that the dialog's response
 * handler takes over and frees. The process restart decides on a detached thread and hands the
 * outcome back to the main thread, which replies and then restarts.
 */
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

// Hands `uri` to the system's default program for it and replies when it has started.
void launch_default(const std::string& uri, GtkWindow* window, CallReply reply) {
  // Ties the launch to the display of the page's window; the wrapper drops this function's
  // reference when it returns.
  const GObjectPtr<GdkAppLaunchContext> launch(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window))));
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), G_APP_LAUNCH_CONTEXT(launch.get()), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // The C callback only receives a gpointer, so the reply travels on the heap; the
        // unique_ptr frees it on both the success and the failure path.
        std::unique_ptr<CallReply> answer(static_cast<CallReply*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) {
          (*answer)(Json(nullptr));
          return;
        }
        // Takes ownership of the GError so it is freed once its message has been logged and
        // answered.
        const GErrorPtr failure(error);
        spdlog::warn("opener: {}", failure->message);
        (*answer)(fail(failure->message));
      },
      new CallReply(std::move(reply)));
}

// Joins the WebKitGTK version parts with dots, for example 2, 42 and 1 as "2.42.1".
std::string shell_version() {
  return std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

void open_url(ServiceHost& host, const CallArgs& args, CallReply reply) {
  const auto url = args.text("url");
  if (!url) return reply(fail("opener|open_url needs the text argument url"));
  // A text with no scheme gives null here; the empty view then matches none of the four allowed
  // schemes and is refused.
  const char* scheme = g_uri_peek_scheme(url->c_str());
  const std::string_view s = scheme != nullptr ? scheme : "";
  if (s != "http" && s != "https" && s != "mailto" && s != "tel") {
    spdlog::warn("opener: refused to open {}", *url);
    return reply(fail("the opener only opens http, https, mailto and tel addresses"));
  }
  spdlog::info("opener: opening {}", *url);
  launch_default(*url, host.window(), std::move(reply));
}

void reveal_item_in_dir(ServiceHost& host, const CallArgs& args, CallReply reply) {
  const auto path = args.text("path");
  if (!path) return reply(fail("opener|reveal_item_in_dir needs the text argument path"));
  // The folder of "/videos/a.mp4" is "/videos"; a relative "a.mp4" gives ".", which
  // g_filename_to_uri rejects, so the check below answers "not an absolute path".
  const GCharPtr folder(g_path_get_dirname(path->c_str()));
  const GCharPtr uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
  if (uri == nullptr) return reply(fail("not an absolute path: " + *path));
  launch_default(uri.get(), host.window(), std::move(reply));
}

void open_path(ServiceHost& host, const CallArgs& args, CallReply reply) {
  const auto path = args.text("path");
  if (!path) return reply(fail("opener|open_path needs the text argument path"));
  // Only what this process's runs wrote: the page cannot open other places through it.
  const auto folder = host.pictures().output_folder(*path);
  // output_folder answers a folder only for a run's output folder or a path inside one; anything
  // else is refused here.
  if (!folder) {
    spdlog::warn("opener: refused to open {}", *path);
    return reply(fail("the opener only opens the output folders of this program's runs: " + *path));
  }
  // The URI is made from the folder that the registry answered, not from the page's text.
  const GCharPtr uri(g_filename_to_uri(folder->c_str(), nullptr, nullptr));
  if (uri == nullptr) return reply(fail("cannot open " + *path));
  spdlog::info("opener: opening {}", folder->string());
  launch_default(uri.get(), host.window(), std::move(reply));
}

// Adds the page's filters ([{name, extensions: ["mp4", ...]}]) to a file chooser.
void add_filters(GtkFileChooser* chooser, const CallArgs& args) {
  const Json filters = args.value("filters");
  // Missing or non-array filters add nothing to the chooser.
  if (!filters.is_array()) return;
  for (const Json& filter : filters) {
    if (!filter.is_object()) continue;
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    // A filter without a name gets an empty one.
    gtk_file_filter_set_name(gtk_filter, filter.value("name", std::string()).c_str());
    if (filter.contains("extensions") && filter["extensions"].is_array()) {
      for (const Json& extension : filter["extensions"]) {
        if (!extension.is_string()) continue;
        // Match the extension in any case: "*.[mM][pP]4".
        std::string pattern = "*.";
        // Letters become a bracket pair and other characters are copied as they are, so "mp4"
        // becomes "*.[mM][pP]4".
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
    // Every object in the array becomes a filter, even one with no usable extensions.
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// A file chooser waiting for the user. Owns the dialog: it goes with the answer.
struct PendingChooser {
  // Called once, from the response handler.
  CallReply reply;
  bool multiple = false;  // Answer an array of paths.
  GObjectPtr<GtkFileChooserNative> dialog;
};

struct PendingMessage {
  CallReply reply;
  bool yes_no = false;  // Answer true or false; otherwise null.
};

// The file and message dialogs. Modal to the window; opening a file takes the scripted
// answers first, while there are any.
class Dialogs {
 public:
  // The header requires `scripted` not to be null; choose dereferences it without a check.
  explicit Dialogs(std::shared_ptr<DialogAnswers> scripted) : scripted_(std::move(scripted)) {}

  void choose(ServiceHost& host, bool save, const CallArgs& args, CallReply reply) {
    const bool directory = args.flag("directory");
    // Save dialogs always answer a single path.
    const bool multiple = !save && args.flag("multiple");
    if (!save) {
      // The outer optional is empty once the scripted answers are used up; an empty inner one is a
      // cancelled dialog, answered null. With multiple, "/out" is answered as ["/out"]. Save
      // dialogs never take scripted answers.
      if (auto scripted = scripted_->next()) {
        spdlog::debug("dialog: scripted answer");
        if (!*scripted) return reply(Json(nullptr));
        return reply(multiple ? Json::array({**scripted}) : Json(**scripted));
      }
    }
    const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    // The page's title wins; otherwise the default fits the action.
    const std::string title = args.text("title").value_or(save        ? "Save File"
                                                          : directory ? "Choose Folder"
                                                                      : "Open File");
    GObjectPtr<GtkFileChooserNative> dialog(
        gtk_file_chooser_native_new(title.c_str(), host.window(), action, nullptr, nullptr));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // A folder chooser gets no file filters.
    if (!directory) add_filters(chooser, args);
    if (const auto start = args.text("defaultPath")) {
      // defaultPath is used only when it names an existing directory; a file path or a missing one
      // is ignored.
      if (g_file_test(start->c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, start->c_str());
      }
    }
    GtkNativeDialog* native = GTK_NATIVE_DIALOG(dialog.get());
    gtk_native_dialog_set_modal(native, TRUE);
    // The dialog moves into the pending record so that it lives until the response; freeing the
    // record in the handler releases it.
    auto* pending_chooser = new PendingChooser{std::move(reply), multiple, std::move(dialog)};
    g_signal_connect(native, "response",
                     G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
                       std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(data));
                       Json answer(nullptr);
                       // Any response other than accept, such as cancel or closing the dialog,
                       // answers null.
                       if (response == GTK_RESPONSE_ACCEPT) {
                         GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(self));
                         Json paths = Json::array();
                         for (GSList* it = files; it != nullptr; it = it->next) {
                           paths.push_back(static_cast<const char*>(it->data));
                         }
                         g_slist_free_full(files, g_free);
                         // With multiple the answer is the array; otherwise it is the first path,
                         // or null when there is none.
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

  // Shows the argument message with `buttons`: OK answers null, Yes/No and OK/Cancel answer
  // whether the user agreed.
  static void show_message(ServiceHost& host, GtkButtonsType buttons, const CallArgs& args,
                           CallReply reply) {
    const std::string message = args.text("message").value_or("");
    const std::string title = args.text("title").value_or(host.config().product_name);
    GtkWidget* dialog = gtk_message_dialog_new(host.window(), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               buttons, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // yes_no is true for both Yes/No and OK/Cancel, and a Yes or OK response counts as agreement,
    // so Cancel, No or closing the dialog answers false.
    auto* pending_message = new PendingMessage{std::move(reply), buttons != GTK_BUTTONS_OK};
    g_signal_connect(
        dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
          std::unique_ptr<PendingMessage> pending(static_cast<PendingMessage*>(data));
          if (pending->yes_no) {
            pending->reply(Json(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK));
          } else {
            pending->reply(Json(nullptr));
          }
          // The reply is sent before the dialog is destroyed, and the widget is not used after
          // that.
          gtk_widget_destroy(GTK_WIDGET(self));
        }),
        pending_message);
    gtk_widget_show(dialog);
  }

 private:
  const std::shared_ptr<DialogAnswers> scripted_;  // Never null.
};

}  // namespace

std::unique_ptr<Service> make_app_service(std::optional<std::string> launch_path) {
  // reads wraps a function of the host into a handler that ignores the arguments and replies with
  // that function's value.
  const auto reads = [](auto read) -> OperationHandler {
    return [read](ServiceHost& host, const CallArgs&, CallReply reply) { reply(read(host)); };
  };
  return std::make_unique<Service>(
      "app",
      std::vector<Operation>{
          {"name", reads([](ServiceHost& host) { return Json(host.config().product_name); })},
          {"version", reads([](ServiceHost& host) { return Json(host.config().version); })},
          {"identifier", reads([](ServiceHost& host) { return Json(host.config().identifier); })},
          {"shell_version", reads([](ServiceHost&) { return Json(shell_version()); })},
          {"launch_path", reads([path = std::move(launch_path)](ServiceHost&) {
             // The launch path is moved into the handler once and answered on every call, or null
             // when the program was started without one.
             return path ? Json(*path) : Json(nullptr);
           })},
      });
}

std::unique_ptr<Service> make_event_service() {
  const auto emit = [](ServiceHost& host, const CallArgs& args, CallReply reply) {
    const auto event = args.text("event");
    if (!event) return reply(fail("event|emit needs the text argument event"));
    // The payload is passed on as args.value gives it.
    host.events().emit(*event, args.value("payload"));
    reply(Json(nullptr));
  };
  return std::make_unique<Service>("event", std::vector<Operation>{{"emit", emit}});
}

std::unique_ptr<Service> make_process_service(std::shared_ptr<RestartTarget> target) {
  const auto restart = [target = std::move(target)](ServiceHost& host, const CallArgs&,
                                                    CallReply reply) {
    // Deciding may wait for an install, off the window's thread. The host is the window,
    // which lives as long as the loop; work handed back to the loop runs only while it runs.
    std::thread([target, reply = std::move(reply), &host] {
      // Blocks this thread for up to kInstallWaitLimit while an install is under way, which is why
      // it runs off the window's thread.
      Result<std::filesystem::path> decided = target->decide(kInstallWaitLimit);
      // Both the reply and the restart happen on the main thread, where the host is used.
      run_on_main_thread([reply, &host, decided = std::move(decided)] {
        if (!decided) {
          spdlog::warn("restart: refused: {}", decided.error());
          return reply(fail(decided.error()));
        }
        // Replies first so the page has its answer before the restart begins.
        reply(Json(nullptr));
        host.restart();
      });
    }).detach();
  };
  return std::make_unique<Service>("process", std::vector<Operation>{{"restart", restart}});
}

// kOpenUrl is the same "open_url" name that the page script uses for links.
std::unique_ptr<Service> make_opener_service() {
  return std::make_unique<Service>("opener", std::vector<Operation>{
                                                 {kOpenUrl, open_url},
                                                 {"reveal_item_in_dir", reveal_item_in_dir},
                                                 {"open_path", open_path},
                                             });
}

std::unique_ptr<Service> make_dialog_service(std::shared_ptr<DialogAnswers> scripted) {
  // One Dialogs object serves both open and save, so they share a single queue of scripted
  // answers.
  auto dialogs = std::make_shared<Dialogs>(std::move(scripted));
  const auto chooser = [dialogs](bool save) -> OperationHandler {
    return [dialogs, save](ServiceHost& host, const CallArgs& args, CallReply reply) {
      dialogs->choose(host, save, args, std::move(reply));
    };
  };
  // Message dialogs need no shared state, so show_message is static and each handler only captures
  // its button set.
  const auto message = [](GtkButtonsType buttons) -> OperationHandler {
    return [buttons](ServiceHost& host, const CallArgs& args, CallReply reply) {
      Dialogs::show_message(host, buttons, args, std::move(reply));
    };
  };
  return std::make_unique<Service>("dialog", std::vector<Operation>{
                                                 {"open", chooser(false)},
                                                 {"save", chooser(true)},
                                                 {"message", message(GTK_BUTTONS_OK)},
                                                 {"ask", message(GTK_BUTTONS_YES_NO)},
                                                 {"confirm", message(GTK_BUTTONS_OK_CANCEL)},
                                             });
}

}  // namespace framora::desktop
