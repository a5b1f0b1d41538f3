#include "desktop/services.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/permission_set.h"
#include "desktop/restart_target.h"
#include "desktop/service.h"
#include "desktop/update_service.h"
#include "desktop/window_service.h"

namespace framora::desktop {
namespace {

using Answer = std::optional<std::optional<std::string>>;

TEST(DialogAnswersTest, HandsOutPathsAndCancelsInOrderThenNothing) {
  Result<DialogAnswers> answers = DialogAnswers::parse(R"(["/videos/a clip.mp4", null, "/out"])");
  ASSERT_TRUE(answers.ok()) << answers.error();
  EXPECT_EQ(answers->next(), Answer("/videos/a clip.mp4"));
  EXPECT_EQ(answers->next(), Answer(std::in_place, std::nullopt));  // A cancelled dialog.
  EXPECT_EQ(answers->next(), Answer("/out"));
  // Used up: the real dialog is shown from now on.
  EXPECT_FALSE(answers->next().has_value());
}

TEST(DialogAnswersTest, RefusesAnythingButAnArrayOfTextsAndNulls) {
  for (const char* text : {"", "not json", "{}", "\"/a\"", "[1]", "[\"/a\", true]", "[[\"/a\"]]"}) {
    EXPECT_FALSE(DialogAnswers::parse(text).ok()) << text;
  }
  EXPECT_TRUE(DialogAnswers::parse("[]").ok());
}

// The grant names operations by hand; the services' tables are what exists. A misspelt grant
// would refuse an operation the page needs, and an operation left out of it could never run.
TEST(ServiceTablesTest, TheGrantOfWindowMainNamesEveryOperationAndNothingElse) {
  std::vector<std::unique_ptr<Service>> services;
  services.push_back(make_app_service(std::nullopt));
  services.push_back(make_event_service());
  services.push_back(make_window_service());
  services.push_back(make_process_service(std::make_shared<RestartTarget>()));
  services.push_back(make_opener_service());
  services.push_back(make_dialog_service(std::make_shared<DialogAnswers>()));
  services.push_back(make_update_service(update::build_settings("1.0.0", update::RunMode::kNormal),
                                         std::make_shared<RestartTarget>()));

  std::set<std::pair<std::string, std::string>> operations;
  for (const auto& service : services) {
    for (std::string_view operation : service->operation_names()) {
      EXPECT_TRUE(operations.emplace(service->name(), operation).second)
          << service->name() << "|" << operation << " is in its table twice";
    }
  }
  std::set<std::pair<std::string, std::string>> granted;
  for (const ServiceCall& call : PermissionSet::program_grant().granted("main")) {
    granted.emplace(call.service, call.operation);
  }
  EXPECT_EQ(granted, operations);
}

}  // namespace
}  // namespace framora::desktop
