#include <gtest/gtest.h>

#include <memory>

#include "auto_annotate/labelling_pipeline.hpp"
#include "auto_annotate/prediction_runner.hpp"
#include "core/errors.hpp"
#include "labelling_rig.hpp"
#include "platform/sdk/projects.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
namespace aa = odp::auto_annotate;
namespace sdk = odp::platform::sdk;
using namespace std::chrono_literals;
using odp::Json;
using odp::testing::LabellingRig;
using odp::testing::LogCapture;
using odp::testing::ModelServer;

namespace {

// A rig of three items, one detection deployment and a runner with room for
// ten calls, retrying at once.
struct StageRig {
  // Declared before `predictions` so the rig exists when client() runs during the runner's
  // initialisation.
  LabellingRig rig{3};
  // The tests below show each item is tried up to three times, with no pause between tries.
  aa::PredictionRunner predictions{client(), 10, {3, 0ms}};

  std::shared_ptr<sdk::IDeployClient> client() {
    sdk::DeploymentRequest request;
    request.model_output = "detection";
    auto settings = rig.settings();
    const sdk::Projects project(rig.platform.session(), "p1", settings.deploy);
    // Creates the deployment on the rig's platform and builds the client from its id, bypassing
    // the job's readiness test.
    const auto created = project._create_deployment(request);
    return std::make_shared<sdk::OrvaneDeployClient>(
        rig.platform.session(), created.deployment->deployment_id(), "", settings.deploy);
  }

  Json batch() const {
    Json items = Json::array();
    // Items match the rig's dataset, all marked train for version v1.0, with area 20000 so
    // image_area can be checked.
    for (std::size_t k = 0; k < rig.item_count(); ++k) {
      items.push_back({{"_id", LabellingRig::item_id(k)},
                       {"fileLocation", rig.item_url(k)},
                       {"height", 100},
                       {"width", 200},
                       {"area", 20000},
                       {"versionInfo", {{{"version", "v1.0"}, {"itemSetType", "train"}}}}});
    }
    return items;
  }
};

}  // namespace

TEST(LabelStage, EachItemGetsItsOwnPredictionWhateverOrderTheyFinishIn) {
  StageRig stage;
  // Every answer waits long enough for all three calls to be in flight at
  // once, even on a loaded machine; the last item answers first.
  stage.rig.model.set_delay(stage.rig.item_url(0), 300ms);
  stage.rig.model.set_delay(stage.rig.item_url(1), 200ms);
  stage.rig.model.set_delay(stage.rig.item_url(2), 100ms);
  LogCapture logs;
  const Json labelled =
      aa::label_dataset_items(stage.batch(), stage.predictions, "detection", "v1.0");
  ASSERT_EQ(labelled.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(labelled[k]["annotations"][0]["category"],
              ModelServer::category_for(stage.rig.item_url(k)));
    EXPECT_EQ(labelled[k]["splitType"], "train");
    EXPECT_EQ(labelled[k]["image_area"], 20000);
  }
  const auto calls = stage.rig.model.calls();
  ASSERT_EQ(calls.size(), 3u);
  // Calls are recorded in the order they finish, so the first recorded call is the item that
  // answered first.
  EXPECT_EQ(calls.front().input, stage.rig.item_url(2)) << "the last item finished first";
  EXPECT_EQ(stage.rig.model.peak_in_flight(), 3u);
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Processing batch of 3 items"));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Successfully labeled batch"));
  // The batch dump shows the items without their addresses' signatures.
  const auto debug = logs.messages(spdlog::level::debug);
  ASSERT_FALSE(debug.empty());
  for (const auto& line : debug) EXPECT_EQ(line.find("X-Signature"), std::string::npos) << line;
}

TEST(LabelStage, AFailedPredictionFailsTheBatchOnceEveryCallHasEnded) {
  StageRig stage;
  stage.rig.model.set_status(stage.rig.item_url(0), 500);
  stage.rig.model.set_delay(stage.rig.item_url(2), 80ms);
  LogCapture logs;
  // The failing item's three attempts finish quickly while item 2 is still delayed. The five
  // recorded calls show the error is raised only after item 2's call ended.
  EXPECT_THROW(aa::label_dataset_items(stage.batch(), stage.predictions, "detection", "v1.0"),
               odp::HttpError);
  // Three attempts of the failing item, one of each other; all had ended.
  EXPECT_EQ(stage.rig.model.calls().size(), 5u);
  EXPECT_EQ(
      logs.count(spdlog::level::err, "Error labeling dataset items: prediction failed: HTTP 500"),
      1u);
  // Two retry warnings: the first two failures are retried, and the third ends the item.
  EXPECT_EQ(logs.count(spdlog::level::warn, "(attempt "), 2u);
}

TEST(LabelStage, APredictionThatFailsOnceIsTriedAgain) {
  StageRig stage;
  stage.rig.model.set_status(stage.rig.item_url(1), 503, 1);
  LogCapture logs;
  const Json labelled =
      aa::label_dataset_items(stage.batch(), stage.predictions, "detection", "v1.0");
  EXPECT_EQ(labelled[1]["annotations"][0]["category"],
            ModelServer::category_for(stage.rig.item_url(1)));
  // Three items plus one retry of item 1 make four calls.
  EXPECT_EQ(stage.rig.model.calls().size(), 4u);
  const auto warnings = logs.messages(spdlog::level::warn);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].find("X-Signature"), std::string::npos) << warnings[0];
}

TEST(LabelStage, ABatchThatCannotBeLabelledIsNotPassedOn) {
  StageRig stage;
  struct Case {
    const char* name;
    Json batch;
    const char* project_type;
    std::size_t calls;
  };
  Json without_location = stage.batch();
  without_location[1].erase("fileLocation");
  Json without_area = stage.batch();
  without_area[2].erase("area");
  const Case cases[] = {
      {"an item without its file", without_location, "detection", 0},
      {"an item without its area", without_area, "detection", 3},
      {"a result of the wrong form", stage.batch(), "detection", 3},
  };
  // Model calls accumulate across cases on the same stage, so the expected total grows by each
  // case's count.
  std::size_t calls = 0;
  for (const auto& c : cases) {
    // The malformed answer is scripted only for the last case, so each earlier case fails for its
    // own missing key alone.
    if (&c == &cases[2]) stage.rig.model.set_malformed(stage.rig.item_url(0));
    LogCapture logs;
    // The first case fails before any prediction (0 calls). The missing area is noticed only after
    // all three predictions (3 calls).
    EXPECT_ANY_THROW(aa::label_dataset_items(c.batch, stage.predictions, c.project_type, "v1.0"))
        << c.name;
    EXPECT_EQ(logs.count(spdlog::level::err, "Error labeling dataset items: "), 1u) << c.name;
    calls += c.calls;
    EXPECT_EQ(stage.rig.model.calls().size(), calls) << c.name;
  }
}
