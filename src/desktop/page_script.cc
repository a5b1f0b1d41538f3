/*
 * Builds the script the shell injects into the page by filling a JavaScript template's @NAME@
 * placeholders with the bridge handler, the picture scheme and three service call names, and keeps
 * the result for the program's life. In the page, invoke() posts a JSON {name, args} message to
 * the handler and turns the JSON envelope it gets back into a resolved value or a rejection.
 * listen() and dispatch() share one map from event name to a set of callbacks; dispatch() logs a
 * callback that throws and still calls the others. The click and mousedown handlers reach the
 * opener and window services through the same invoke().
 */
#include "desktop/page_script.h"

#include <string>

#include "desktop/permission_set.h"
#include "desktop/services.h"
#include "desktop/window_service.h"

namespace framora::desktop {
namespace {

// The script, with @NAME@ where a name of the shell's goes (page_script() fills them in).
constexpr std::string_view kTemplate = R"js((() => {
  'use strict';
  if (window.__FRAMORA__) return;
  const handler = window.webkit.messageHandlers['@HANDLER@'];
  const listeners = new Map();

  // Every answer is a JSON envelope: {"ok": value} or {"err": {"message": text, "kind": kind}}.
  // A failed call rejects with that plain object; kind is "command" (the command's own
  // error), "shell" (unknown command or operation, bad argument) or "permission".
  async function invoke(name, args) {
    const message = JSON.stringify({ name: String(name), args: args === undefined ? {} : args });
    const envelope = JSON.parse(await handler.postMessage(message));
    if (Object.prototype.hasOwnProperty.call(envelope, 'err')) throw envelope.err;
    return envelope.ok;
  }

  function listen(event, callback) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (payload) => callback(payload);
    listeners.get(event).add(entry);
    return () => listeners.get(event).delete(entry);
  }

  // Called by the shell (on the page's thread) for every event it sends.
  function dispatch(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const callback of [...set]) {
      try {
        callback(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  function pictureUrl(path) {
    return '@PICTURE_SCHEME@://localhost/' + encodeURIComponent(path);
  }

  Object.defineProperty(window, '__FRAMORA__', {
    value: Object.freeze({ invoke, listen, dispatch, pictureUrl }),
    writable: false,
    configurable: false,
  });

  // Links that ask for a new window (target "_blank", or Ctrl or Shift held) to a web, mail
  // or telephone address open in the system's program for it; every other click is the page's.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href, window.location.href);
    } catch {
      return;
    }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    event.preventDefault();
    invoke('@OPEN_URL@', { url: url.href }).catch((error) => console.error(error));
  });

  // A press of the primary button on an element marked data-drag-region itself (not on a
  // control inside it) moves the window; a double click there maximises or restores it.
  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.hasAttribute('data-drag-region')) return;
    event.preventDefault();
    const name = event.detail === 2 ? '@TOGGLE_MAXIMIZE@' : '@START_DRAGGING@';
    invoke(name).catch((error) => console.error(error));
  });
})();
)js";

// `text` with every `placeholder` replaced by `value`.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes past the inserted value, so a value that itself contains the placeholder is
  // not replaced again and the loop always ends.
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

// Each service name comes from service_call_name(), giving "plugin:opener|" or "plugin:window|"
// followed by the operation constant; the bridge checks such names against the grant, so a name
// window "main" is not granted would make the link and drag handlers fail with a permission error.
std::string make_page_script() {
  std::string script(kTemplate);
  replace_all(script, "@HANDLER@", kBridgeHandlerName);
  replace_all(script, "@PICTURE_SCHEME@", kPictureScheme);
  replace_all(script, "@OPEN_URL@", service_call_name("opener", kOpenUrl));
  replace_all(script, "@START_DRAGGING@", service_call_name("window", kStartDragging));
  replace_all(script, "@TOGGLE_MAXIMIZE@", service_call_name("window", kToggleMaximize));
  return script;
}

}  // namespace

// The function-local static is built on the first call, with thread-safe initialisation, and the
// returned pointer stays valid until the program ends.
const char* page_script() {
  static const std::string script = make_page_script();
  return script.c_str();
}

}  // namespace framora::desktop
