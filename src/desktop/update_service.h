// "updater": the self-updater (update/updater.h) as a service the page may call.
//
//   check                          null when nothing newer is on offer, or
//                                  {rid, version, notes?, pub_date?}: the release found, kept
//                                  here under the handle rid for the calls below
//   download {rid, progress?}      downloads and verifies the release's package and keeps it
//                                  (replacing one kept before); answers null
//   install                        installs the package that download kept; answers null
//   download_and_install {rid, progress?}
//                                  both in one; answers null once the new version is installed
//
// Every failure answers a shell error with the updater's text. An unknown rid, or install
// without a downloaded package, fails at once.
//
// Progress: when the page passes `progress`, a whole number it chose, each step of the
// download is sent as the event kProgressEvent with the payload
//   {"id": progress, "event": "Started",  "data": {"contentLength": n}}   (n only when known)
//   {"id": progress, "event": "Progress", "data": {"chunkLength": n}}
//   {"id": progress, "event": "Finished", "data": {}}
// All of a call's events are delivered to the page before its answer.
//
// The network and disk work runs on a thread of its own per call; calls come in on the
// window's thread and return at once. After a successful install, the restart target names
// the new version's executable, so that the process service's restart starts it; from the
// end of a download until its install has ended, a restart waits, and after a failed install
// it is refused with the reason (restart_target.h).
#ifndef FRAMORA_DESKTOP_UPDATE_SERVICE_H_
#define FRAMORA_DESKTOP_UPDATE_SERVICE_H_

#include <memory>

#include "desktop/restart_target.h"
#include "desktop/service.h"
#include "update/update_settings.h"

namespace framora::desktop {

// The name of the event that carries download progress to the page.
inline constexpr const char* kProgressEvent = "plugin:updater|progress";

// Makes the service from this build's update settings. When the settings are unusable (a
// key that is not a minisign key, say), the service still exists and answers every call
// with that reason. `restart` must be the shell's.
std::unique_ptr<Service> make_update_service(update::UpdaterSettings settings,
                                             std::shared_ptr<RestartTarget> restart);

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_UPDATE_SERVICE_H_
