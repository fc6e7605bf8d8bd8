// The action context of a service and its fallbacks.

#include <gtest/gtest.h>

#include "augment_api_v2/augment_api_v2.hpp"
#include "service_harness.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::augment_api_v2::AugmentationServer;
using namespace odp::testing;

namespace {

// Each case writes an action document, or none, then builds a server for "ctx". It checks the
// action type, the server id, the fallback error log and the first status update.
TEST(ActionContext, TakesTheDocumentOrFallsBackToDefaults) {
  // A serverId in actionDetails wins over the one in jobParams, even when it is null. jobParams is
  // used only when the document has no actionDetails.
  const struct {
    const char* name;
    Json document;  // null: no action file (404)
    Json expected_type;
    Json expected_id;
    // Whether the "Failed to fetch action details: " error is expected. It comes with the
    // "augmentation" default type.
    bool fallback;
  } cases[] = {
      {"serverId in both places",
       {{"action", "a"},
        {"serviceName", "s"},
        {"actionDetails", {{"serverId", "from-details"}}},
        {"jobParams", {{"serverId", "from-params"}}}},
       "a",
       "from-details",
       false},
      {"serverId null in actionDetails",
       {{"action", "a"},
        {"serviceName", "s"},
        {"actionDetails", {{"serverId", nullptr}}},
        {"jobParams", {{"serverId", "from-params"}}}},
       "a",
       nullptr,
       false},
      {"serverId only in jobParams",
       {{"action", "a"}, {"jobParams", {{"serverId", 7}}}},
       "a",
       7,
       false},
      {"no action", {{"serviceName", "s"}}, nullptr, nullptr, false},
      {"actionDetails null",
       {{"action", "a"}, {"actionDetails", nullptr}},
       "augmentation",
       nullptr,
       true},
      {"no action document", nullptr, "augmentation", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceHarness harness;
    // A null case writes nothing, so fetching the action finds no file.
    if (!c.document.is_null()) harness.platform.write_action("ctx", c.document);
    LogCapture logs;
    // The server is given port 0 and a fixed address, so the test binds no fixed port and needs no
    // address lookup.
    AugmentationServer server(harness.session, "ctx", 0, "127.0.0.1", harness.options());
    EXPECT_EQ(server.action_type(), c.expected_type);
    EXPECT_EQ(server.augmentation_server_id(), c.expected_id);
    EXPECT_EQ(logs.contains(spdlog::level::err, "Failed to fetch action details: "), c.fallback);
    server.stop_server();
    // The first status update carries the action type. Its serviceName falls back to "Unknown"
    // when the document has none.
    const Json update = harness.platform.status_updates().at(0);
    EXPECT_EQ(update["action"], c.expected_type);
    const Json* service_name = odp::find_key(c.document, "serviceName");
    EXPECT_EQ(update["serviceName"], service_name != nullptr ? *service_name : Json("Unknown"));
  }
}

}  // namespace
