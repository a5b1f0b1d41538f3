/*
 * Defines the fixed grant of window "main" and the name format of service calls.
 * service_call_name() and parse_service_call() convert between "plugin:SERVICE|OPERATION" and a
 * ServiceCall. program_grant() copies the table into a nested map of window, service and
 * operation, which allows() and granted() then only read.
 */
#include "desktop/permission_set.h"

#include <initializer_list>
#include <utility>

namespace framora::desktop {
namespace {

constexpr std::string_view kPrefix = "plugin:";

// One row of the grant table: a service and the operations of it that are granted.
struct ServiceGrant {
  const char* service;
  std::initializer_list<const char*> operations;
};

// What the page of the window "main" may do. Child processes, process exit and file-system
// access are deliberately absent: the page starts no program, never ends the process except
// through a restart, and reads and writes no file itself.
const std::initializer_list<ServiceGrant> kMainWindowGrant = {
    {"app", {"name", "version", "identifier", "shell_version", "launch_path"}},
    {"event", {"emit"}},  // Listening is the page script's own business.
    {"window", {"title",           "theme",
                "outer_position",  "inner_position",
                "outer_size",      "inner_size",
                "scale_factor",    "current_monitor",
                "primary_monitor", "available_monitors",
                "cursor_position", "is_fullscreen",
                "is_minimized",    "is_maximized",
                "is_focused",      "is_decorated",
                "is_resizable",    "is_maximizable",
                "is_minimizable",  "is_closable",
                "is_visible",      "close",
                "minimize",        "set_title",
                "start_dragging",  "internal_toggle_maximize"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"opener", {"open_url", "reveal_item_in_dir", "open_path"}},
    {"updater", {"check", "download", "install", "download_and_install"}},
    {"process", {"restart"}},
};

}  // namespace

// For example, ("window", "minimize") gives "plugin:window|minimize".
std::string service_call_name(std::string_view service, std::string_view operation) {
  std::string name(kPrefix);
  name += service;
  name += '|';
  name += operation;
  return name;
}

std::optional<ServiceCall> parse_service_call(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const auto bar = name.find('|');
  // Only the first bar splits, so "plugin:a|b|c" gives service "a" and operation "b|c"; with no
  // bar, or one at either end, the whole remainder becomes the operation and the service stays
  // empty, e.g. "plugin:window|" gives {"", "window|"}.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) {
    return ServiceCall{"", std::string(name)};
  }
  return ServiceCall{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

PermissionSet PermissionSet::program_grant() {
  PermissionSet set;
  // operator[] creates the entry for "main"; a service or operation listed twice in the table
  // merges into the same map and set.
  auto& window = set.grants_["main"];
  for (const ServiceGrant& grant : kMainWindowGrant) {
    auto& operations = window[grant.service];
    for (const char* operation : grant.operations) operations.insert(operation);
  }
  return set;
}

// The transparent std::less<> comparators let the string_view label and the call's strings be
// looked up without building new keys; a missing window or service is a refusal.
bool PermissionSet::allows(std::string_view window_label, const ServiceCall& call) const {
  const auto window = grants_.find(window_label);
  if (window == grants_.end()) return false;
  const auto service = window->second.find(call.service);
  if (service == window->second.end()) return false;
  return service->second.contains(call.operation);
}

std::vector<ServiceCall> PermissionSet::granted(std::string_view window_label) const {
  std::vector<ServiceCall> calls;
  const auto window = grants_.find(window_label);
  if (window == grants_.end()) return calls;
  // The maps and sets are ordered, so the calls come out sorted by service and then by operation.
  for (const auto& [service, operations] : window->second) {
    for (const std::string& operation : operations) calls.push_back({service, operation});
  }
  return calls;
}

std::string PermissionSet::refusal_text(std::string_view window_label, const ServiceCall& call) {
  std::string text = "permission denied: ";
  text += call.service;
  text += '|';
  text += call.operation;
  text += " is not granted to window ";
  text += window_label;
  return text;
}

}  // namespace framora::desktop
