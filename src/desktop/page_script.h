// The script the shell places in the page before the page's own scripts run.
#ifndef FRAMORA_DESKTOP_PAGE_SCRIPT_H_
#define FRAMORA_DESKTOP_PAGE_SCRIPT_H_

namespace framora::desktop {

// The name of the script message handler the page posts its calls to.
inline constexpr const char* kBridgeHandlerName = "framora";

// The scheme of the picture URLs made by the page's pictureUrl().
inline constexpr const char* kPictureScheme = "framora-picture";

// Defines window.__FRAMORA__ with invoke(name, args) -> Promise (resolving with the answer,
// rejecting with {message, kind}: see bridge_envelope.h), listen(event, handler) -> stop
// function, and pictureUrl(path); dispatches the shell's events to the listeners;
// hands link clicks that should leave the window to the opener; and turns presses and double
// clicks on elements marked data-drag-region into window drags and maximise toggles.
const char* page_script();

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_PAGE_SCRIPT_H_
