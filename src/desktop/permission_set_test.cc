/*
 * Tests the service-call names and the program grant. Names without the prefix stay commands, and
 * malformed plugin names yield an empty service. Window "main" gets the operations the page uses
 * but nothing from the shell, process-exit or file-system services, and no other window gets
 * anything.
 */
#include "desktop/permission_set.h"

#include <string>

#include <gtest/gtest.h>

namespace framora::desktop {
namespace {

TEST(ServiceCallTest, SplitsServiceNamesAndLeavesCommandsAlone) {
  EXPECT_FALSE(parse_service_call("get_app_version").has_value());
  EXPECT_FALSE(parse_service_call("extract_keyframes").has_value());

  const auto call = parse_service_call("plugin:window|minimize");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->service, "window");
  EXPECT_EQ(call->operation, "minimize");

  // Malformed service names never name a service that could be granted.
  for (const char* name : {"plugin:", "plugin:window", "plugin:|minimize", "plugin:window|"}) {
    // Each of these has the prefix, so parsing succeeds, but the empty service matches no grant.
    const auto malformed = parse_service_call(name);
    ASSERT_TRUE(malformed.has_value()) << name;
    EXPECT_EQ(malformed->service, "") << name;
  }
}

TEST(PermissionSetTest, GrantsTheWindowOperationsThePageNeeds) {
  const PermissionSet grant = PermissionSet::program_grant();
  for (const char* name :
       {"plugin:window|minimize", "plugin:window|close", "plugin:window|set_title",
        "plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
        "plugin:window|is_maximized", "plugin:dialog|open", "plugin:opener|open_url",
        "plugin:opener|open_path", "plugin:process|restart", "plugin:updater|check",
        "plugin:app|version", "plugin:app|launch_path", "plugin:event|emit"}) {
    // Every name carries the prefix, so the optional always holds a value before it is
    // dereferenced.
    EXPECT_TRUE(grant.allows("main", *parse_service_call(name))) << name;
  }
}

TEST(PermissionSetTest, RefusesChildProcessesExitFileSystemAndUnknownCalls) {
  const PermissionSet grant = PermissionSet::program_grant();
  for (const char* name :
       {"plugin:shell|execute", "plugin:shell|spawn", "plugin:shell|kill", "plugin:process|exit",
        "plugin:fs|read_file", "plugin:fs|write_file", "plugin:fs|exists", "plugin:window|maximize",
        "plugin:window|set_position", "plugin:nothing|at_all", "plugin:window"}) {
    // "plugin:window|maximize" is refused because the table grants only internal_toggle_maximize,
    // and "plugin:window" parses to an empty service.
    EXPECT_FALSE(grant.allows("main", *parse_service_call(name))) << name;
  }
  // The grant belongs to the window "main" only.
  EXPECT_FALSE(grant.allows("other", *parse_service_call("plugin:window|minimize")));
}

TEST(PermissionSetTest, RefusalTextNamesTheOperationAndTheWindow) {
  // The expected text is the service, a bar and the operation, followed by the window label.
  EXPECT_EQ(PermissionSet::refusal_text("main", {"process", "exit"}),
            "permission denied: process|exit is not granted to window main");
}

}  // namespace
}  // namespace framora::desktop
