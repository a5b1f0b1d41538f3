// The grant: which platform-service operations the page of a window may call.
//
// A page calls a service operation by the name "plugin:SERVICE|OPERATION" (for example
// "plugin:window|minimize"); every other name is one of the program's own commands, which
// the grant does not cover. The bridge asks the grant before any service sees a call, so a
// refused call has no effect at all. Immutable after construction; safe to share between
// threads.
#ifndef FRAMORA_DESKTOP_PERMISSION_SET_H_
#define FRAMORA_DESKTOP_PERMISSION_SET_H_

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace framora::desktop {

// A call of a service operation, split out of "plugin:SERVICE|OPERATION".
struct ServiceCall {
  std::string service;
  std::string operation;
};

// The name the page calls an operation by: "plugin:" SERVICE "|" OPERATION.
std::string service_call_name(std::string_view service, std::string_view operation);

// The service call named by `name`, or nothing when `name` is a command of the program.
// A name that starts with "plugin:" but is not of the form "plugin:SERVICE|OPERATION" gives
// a call with an empty service, which no grant allows.
std::optional<ServiceCall> parse_service_call(std::string_view name);

class PermissionSet {
 public:
  // The grant of this program: window "main" only (see permission_set.cc for the table).
  static PermissionSet program_grant();

  // Whether the page of window `window_label` may call `call`.
  bool allows(std::string_view window_label, const ServiceCall& call) const;

  // Every call granted to the page of window `window_label`, by service and operation.
  std::vector<ServiceCall> granted(std::string_view window_label) const;

  // The text of the permission error for a refused call, e.g.
  // "permission denied: process|exit is not granted to window main".
  static std::string refusal_text(std::string_view window_label, const ServiceCall& call);

 private:
  // window label -> service -> operations.
  std::map<std::string, std::map<std::string, std::set<std::string, std::less<>>, std::less<>>,
           std::less<>>
      grants_;
};

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_PERMISSION_SET_H_
