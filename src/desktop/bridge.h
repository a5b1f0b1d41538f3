// The bridge: the page's calls in, their answers out.
//
// The page script (page_script.h) posts every call of window.__FRAMORA__.invoke() to one
// script message handler with reply. The bridge accepts calls from the program's own page
// only, decodes them (bridge_envelope.h), and routes them: a name "plugin:SERVICE|OPERATION"
// goes, if the window's grant allows it, to the registered service of that name; every other
// name goes to the program's command router. Each call is answered exactly once, on the
// window's thread, with the envelope the page script unpacks.
//
// Window thread only; the replies it hands out may be called from any thread.
#ifndef FRAMORA_DESKTOP_BRIDGE_H_
#define FRAMORA_DESKTOP_BRIDGE_H_

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "desktop/app_context.h"
#include "desktop/service.h"

typedef struct _JSCValue JSCValue;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace framora::desktop {

// Runs one of the program's commands. Called on the window's thread; it answers through
// `reply` exactly once, before returning or later from any thread: with the answer, a
// CallError of kind kCommand for the command's own error, or of kind kShell for an unknown
// command or a bad argument.
using CommandRouter =
    std::function<void(const std::string& name, const Json& args, CallReply reply)>;

// The registered services by name.
using ServiceMap = std::map<std::string, std::unique_ptr<Service>, std::less<>>;

class Bridge {
 public:
  // Everything must outlive the bridge: `host` lends the window to the services.
  Bridge(const AppContext& app, const ServiceMap& services, const CommandRouter& router,
         ServiceHost& host);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Places the page script in every page that `content` serves and takes the calls it posts.
  // The bridge must outlive `content`.
  void install(WebKitUserContentManager* content);

  // The view whose page may call (nullptr: none, once the window has gone).
  void set_view(WebKitWebView* view) { view_ = view; }

 private:
  static int on_script_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, void* self);
  void handle(JSCValue* message, CallReply reply);

  const AppContext& app_;
  const ServiceMap& services_;
  const CommandRouter& router_;
  ServiceHost& host_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_BRIDGE_H_
