/*
 * Connects the page's script messages to the program. install() injects the page script and
 * registers a handler that can reply; each message then becomes a PendingReply and a call to
 * handle(). handle() refuses the call unless the view shows a page address, then parses it. It
 * sends names that are not service calls to the command router; for service calls it checks the
 * window's permission and passes the call to the named service. Answers may come from any thread;
 * PendingReply sends them, and releases the WebKit objects, on the main thread.
 */
#include "desktop/bridge.h"

#include <atomic>
#include <optional>
#include <utility>

#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include "desktop/bridge_envelope.h"
#include "desktop/glib_ptr.h"
#include "desktop/main_thread.h"
#include "desktop/page_script.h"

namespace framora::desktop {
namespace {

using ScriptReplyPtr =
    std::unique_ptr<WebKitScriptMessageReply, GReleaser<webkit_script_message_reply_unref>>;
using UserScriptPtr = std::unique_ptr<WebKitUserScript, GReleaser<webkit_user_script_unref>>;

// The page's answer channel for one call: answers once, on the window's thread. The page's
// objects it holds are released on that thread too, whichever thread lets go last.
class PendingReply {
 public:
  // Takes its own references to the reply and the JS context, so both stay valid after the signal
  // handler returns.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : page_(std::make_shared<PageObjects>(
            PageObjects{ScriptReplyPtr(webkit_script_message_reply_ref(reply)),
                        GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(context)))})) {}

  ~PendingReply() {
    // Moves this object's share of the page objects into a main-thread task, so the WebKit unrefs
    // run there even if the object is destroyed on another thread.
    run_on_main_thread([page = std::move(page_)] {});
  }

  void answer(const CallResult& result) {
    // exchange makes every answer after the first, from any thread, a no-op.
    if (answered_.exchange(true)) return;
    // The envelope text is built on the calling thread; only the WebKit calls run on the main
    // thread.
    run_on_main_thread([page = page_, text = envelope_text(result)] {
      GObjectPtr<JSCValue> value(jsc_value_new_string(page->context.get(), text.c_str()));
      webkit_script_message_reply_return_value(page->reply.get(), value.get());
    });
  }

 private:
  struct PageObjects {
    ScriptReplyPtr reply;
    GObjectPtr<JSCContext> context;
  };
  std::shared_ptr<PageObjects> page_;
  std::atomic<bool> answered_{false};
};

}  // namespace

Bridge::Bridge(const AppContext& app, const ServiceMap& services, const CommandRouter& router,
               ServiceHost& host)
    : app_(app), services_(services), router_(router), host_(host) {}

void Bridge::install(WebKitUserContentManager* content) {
  const UserScriptPtr script(
      webkit_user_script_new(page_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  g_signal_connect(content, "script-message-with-reply-received", G_CALLBACK(on_script_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, kBridgeHandlerName, nullptr);
}

int Bridge::on_script_message(WebKitUserContentManager*, JSCValue* message,
                              WebKitScriptMessageReply* reply, void* self) {
  // Held by shared_ptr so the copied reply callback can outlive this handler.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  static_cast<Bridge*>(self)->handle(message,
                                     [pending](CallResult result) { pending->answer(result); });
  // Returning TRUE marks the message as handled; the answer comes later through pending.
  return TRUE;
}

void Bridge::handle(JSCValue* message, CallReply reply) {
  // When no view is attached, uri stays null and the call is refused.
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  if (uri == nullptr || !app_.config.is_page_address(uri)) {
    spdlog::error("bridge: refused a call from {}", uri != nullptr ? uri : "no page");
    return reply(
        CallError{CallError::Kind::kPermission, "calls are accepted only from the program's page"});
  }
  std::optional<BridgeCall> call;
  // A message that is not a string leaves call empty and gets "malformed call".
  if (jsc_value_is_string(message)) {
    const GCharPtr text(jsc_value_to_string(message));
    call = parse_bridge_call(text.get());
  }
  if (!call) return reply(fail("malformed call"));
  spdlog::debug("bridge: {}", call->name);

  const std::optional<ServiceCall> service_call = parse_service_call(call->name);
  // A name that is not a service call goes to the router together with the reply.
  if (!service_call) return router_(call->name, call->args, std::move(reply));

  const std::string& label = app_.config.window.label;
  // Permission is checked before the service is looked up, so a refused call gets the permission
  // error even when its service does not exist.
  if (!app_.permissions.allows(label, *service_call)) {
    std::string text = PermissionSet::refusal_text(label, *service_call);
    spdlog::error("bridge: {}", text);
    return reply(CallError{CallError::Kind::kPermission, std::move(text)});
  }
  const auto service = services_.find(service_call->service);
  if (service == services_.end()) {
    return reply(fail("the service " + service_call->service + " is not available"));
  }
  service->second->call(host_, service_call->operation, call->args, std::move(reply));
}

}  // namespace framora::desktop
