// The first version: the catalogue, its own rules and texts, its reports.

#include <gtest/gtest.h>

#include "augment_api/augment_api.hpp"
#include "service_harness.hpp"
#include "support/log_capture.hpp"
#include "support/test_media.hpp"
#include "upload_stand_in.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::augment_api::AugmentationServer;
using namespace odp::testing;

namespace {

// Each test gets a first-version server, already started, at the fixed address 10.0.0.7.
class FirstVersion : public ::testing::Test {
 protected:
  FirstVersion() { server_.start_server(); }

  // The image is sent as base64 of a 64x48 PNG, with image_url null.
  Json request(const std::string& upload_url, Json configs, Json boxes) const {
    return {{"image_url", nullptr},
            {"image_base64", base64_of(make_test_png(64, 48))},
            {"upload_url", upload_url},
            {"image_bboxes", std::move(boxes)},
            {"augmentation_configs", std::move(configs)}};
  }

  // First, so the service's threads start after it and stop before it: they
  // log through it.
  LogCapture logs_;
  // harness_ must be declared before server_, whose initializer uses its session and options,
  // because declaration order sets construction order.
  ServiceHarness harness_;
  // store_.url(n) gives an upload URL that answers with status n. The 202 case below shows that
  // its body is "answer 202".
  UploadStandIn store_;
  AugmentationServer server_{harness_.session, kActionId, 0, "10.0.0.7", harness_.options()};
};

TEST_F(FirstVersion, AppliesTheCatalogueAndRegistersItsOwnAddressBody) {
  const Json boxes = Json::array({Json::array({4, 6, 10, 12})});
  const odp::HttpResponse response =
      post_json(service_url(server_, "/augment"),
                request(store_.url(200), {{"mirror_flip", {{"p", 1.0}}}}, boxes));
  ASSERT_EQ(response.status, 200) << response.body;
  // The result is 64 - 4 - 10 = 50 again, because mirror_flip with p set to 1.0 flips every time.
  EXPECT_EQ(answer_json(response)["augmented_bboxes"].dump(), "[[50.0,6.0,10.0,12.0]]");
  const auto addresses = address_updates(harness_.platform);
  ASSERT_EQ(addresses.size(), 1u);
  // This version registers with the keys action_id, ip_address and augmentation_server_id, not
  // with the id, host and status body of the other version.
  EXPECT_EQ(addresses[0].dump(), R"({"action_id":"srv-1","ip_address":"10.0.0.7","port":)" +
                                     std::to_string(server_.port()) +
                                     R"(,"augmentation_server_id":"srv-1"})");
  server_.stop_server();
  // Stopping sends no second address update.
  EXPECT_EQ(address_updates(harness_.platform).size(), 1u);  // never withdrawn
}

// Empty bboxes and empty configs give 400. An unknown transform name gives 500 with the name
// quoted. An upload answered with 202 instead of 200 counts as a failure.
TEST_F(FirstVersion, AnswersItsOwnRulesAndTexts) {
  const Json box = Json::array({Json::array({4, 6, 10, 12})});
  const struct {
    Json body;
    int status;
    std::string detail;
  } cases[] = {
      {request(store_.url(200), {{"mirror_flip", Json::object()}}, Json::array()), 400,
       "No bboxes provided"},
      {request(store_.url(200), Json::object(), box), 400, "No augmentation configs provided"},
      {request(store_.url(200), {{"not_a_transform", Json::object()}}, box), 500,
       "Internal server error: 'not_a_transform'"},
      {request(store_.url(202), {{"mirror_flip", Json::object()}}, box), 500,
       "Failed to upload image. Cloud storage responded with status: 202. Response: answer 202"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    const odp::HttpResponse response = post_json(service_url(server_, "/augment"), c.body);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(answer_detail(response), c.detail);
  }
  // The unknown transform is also logged as an error.
  EXPECT_TRUE(logs_.contains(spdlog::level::err, "Error in augmentation: 'not_a_transform'"));
  // None of the requests in the table logs its receipt.
  EXPECT_FALSE(logs_.contains("Received augmentation request"));
}

// Without serviceName in the action, the status update fails with a logged error and nothing
// reaches the platform.
TEST(FirstVersionReports, NeedServiceNameInTheAction) {
  ServiceHarness harness;
  harness.platform.write_action("bare",
                                {{"action", "augmentation_server"}, {"jobParams", Json::object()}});
  LogCapture logs;
  {
    AugmentationServer server(harness.session, "bare", 0, "127.0.0.1", harness.options());
    server.stop_server();
  }
  EXPECT_TRUE(harness.platform.status_updates().empty());
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Exception in update_status: 'serviceName'"));
}

}  // namespace
