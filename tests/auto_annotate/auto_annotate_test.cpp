#include "auto_annotate/auto_annotate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "core/errors.hpp"
#include "labelling_rig.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
namespace aa = odp::auto_annotate;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using odp::Json;
using odp::testing::kActionId;
using odp::testing::LabellingRig;
using odp::testing::LogCapture;
using odp::testing::ModelServer;
using Statuses = std::vector<std::pair<std::string, std::string>>;

namespace {

constexpr const char* kCompletionPath = "/v2/dataset/annotation/complete-labeling/ds1/v1.0";

// Deploys and labels as the job runner does; the error text when it fails.
std::optional<std::string> run_job(LabellingRig& rig) {
  try {
    aa::AutoAnnotate job(rig.platform.session(), kActionId, rig.settings());
    job.create_model_deployment();
    job.start_processing();
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

}  // namespace

TEST(AutoAnnotate, LabelsAVersionEndToEnd) {
  // 1005 items give the completion status a page count of 2 and exercise many overlapping batches.
  // 64 calls at once leaves the platform enough room to measure a job that keeps up to 40
  // predictions in flight.
  LabellingRig rig(1005, 64);
  rig.write_action();
  rig.model.fail_first_calls(2);  // the first readiness attempt, both paths
  // Items 17 and 1002 each answer 503 once, so they are predicted twice: 1005 + 2 = 1007 URL calls
  // below.
  rig.model.set_status(rig.item_url(17), 503, 1);
  rig.model.set_status(rig.item_url(1002), 503, 1);
  // Every call takes a while, so batches overlap; the first batch's calls
  // finish in reverse order.
  rig.model.set_latency(10ms);
  // Item 0 waits 80 ms and item 9 waits 8 ms on top of the latency, so the first batch's answers
  // arrive in reverse order.
  for (std::size_t k = 0; k < 10; ++k) rig.model.set_delay(rig.item_url(k), (10 - k) * 8ms);
  // The completion call must come after every status but the started one.
  std::atomic<std::size_t> statuses_at_completion{0};
  rig.platform.server().add_route(
      "PUT", kCompletionPath, [&](const odp::platform::RouteRequest&, const std::string&) {
        // Counts status updates at the moment the completion PUT arrives. Only "started" may exist
        // then, proving SUCCESS is sent after completion.
        statuses_at_completion = rig.platform.status_updates().size();
        return odp::platform::RouteResponse{200, R"({"success": true, "data": {}, "message": ""})"};
      });
  LogCapture logs;

  EXPECT_EQ(run_job(rig), std::nullopt);

  // Two 180 s waits because fail_first_calls(2) makes the first readiness attempt fail on both the
  // deployment and the fallback path, and a wait precedes each attempt.
  EXPECT_EQ(rig.sleeps, (std::vector<std::chrono::seconds>{180s, 180s}));
  // The deployment request.
  const auto creations = rig.requests_to("POST", "/deployments");
  ASSERT_EQ(creations.size(), 1u);
  const Json& request = creations[0]["body"];
  std::vector<std::string> keys;
  // The keys are collected in order, so this also checks the order of fields in the request body,
  // not just the set of fields.
  for (const auto& [key, value] : request.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"project_id", "deployment_name", "model_id",
                                            "model_type", "deployment_type", "checkpoint_type",
                                            "checkpoint_value", "suggested_classes", "model_output",
                                            "runtime_framework", "compute_alias", "model_family",
                                            "model_key", "shutdown_threshold"}));
  EXPECT_FALSE(request["deployment_name"].get<std::string>().empty());
  // deployment_name is generated and not fixed, so it is only checked for being non-empty and then
  // removed before comparing the rest exactly.
  Json fixed = request;
  fixed.erase("deployment_name");
  EXPECT_EQ(fixed, (Json{{"project_id", "p1"},
                         {"model_id", ""},
                         {"model_type", "pretrained"},
                         {"deployment_type", "regular"},
                         {"checkpoint_type", "pretrained"},
                         {"checkpoint_value", ""},
                         {"suggested_classes", {"object"}},
                         {"model_output", "detection"},
                         {"runtime_framework", "Pytorch"},
                         {"compute_alias", ""},
                         {"model_family", "yolo"},
                         {"model_key", "yolov8n"},
                         {"shutdown_threshold", 15}}));

  // The key travels only as the predictions' header; the test image is gone.
  const auto deployments = rig.model.deployments();
  ASSERT_EQ(deployments.size(), 1u) << "a deployment that labelled stays";
  ASSERT_EQ(deployments[0].keys.size(), 1u);
  const std::string& key = deployments[0].keys[0];
  // The deployment key and any signed-URL signature must not appear in any captured log line.
  for (const auto& line : logs.lines()) {
    EXPECT_EQ(line.find(key), std::string::npos) << line;
    EXPECT_EQ(line.find("X-Signature"), std::string::npos) << line;
  }
  // The readiness test's image folder must be removed after use, leaving the parent directory
  // empty.
  EXPECT_TRUE(fs::is_empty(rig.image_parent.path()));
  EXPECT_EQ(rig.model.bad_test_images(), 0u);

  // Every item was written once, with its own prediction.
  const auto counts = rig.update_counts();
  ASSERT_EQ(counts.size(), 1005u);
  for (const auto& [id, count] : counts) EXPECT_EQ(count, 1) << id;
  std::size_t checked = 0;
  for (const Json& item : rig.updated_items()) {
    // Recovers the numeric index from the id, e.g. "item-0017".substr(5) is "0017", which stoul
    // turns into 17.
    const std::size_t index = std::stoul(item["_id"].get<std::string>().substr(5));
    ASSERT_EQ(item["annotations"].size(), 1u);
    EXPECT_EQ(item["annotations"][0]["category"], ModelServer::category_for(rig.item_url(index)));
    EXPECT_EQ(item["annotations"][0]["bbox"], Json({10.0, 20.0, 100.0, 50.0}));
    // The rig alternates train and val by index parity, and the job must carry that split into
    // splitType.
    EXPECT_EQ(item["splitType"], index % 2 == 0 ? "train" : "val");
    EXPECT_FALSE(item.contains("fileLocation"));
    ++checked;
  }
  EXPECT_EQ(checked, 1005u);
  std::size_t item_calls = 0;
  for (const auto& call : rig.model.calls()) {
    if (call.form != "url") continue;
    ++item_calls;
    // Every URL prediction is authorised with the deployment's own key, not the session token.
    EXPECT_EQ(call.authorization, "Bearer " + key);
  }
  EXPECT_EQ(item_calls, 1007u) << "two predictions were tried again";
  // The upper bound limits concurrency; the lower bound proves several batches run side by side,
  // since a single batch alone could not exceed ten.
  EXPECT_LE(rig.model.peak_in_flight(), 40u);
  EXPECT_GT(rig.model.peak_in_flight(), 10u) << "batches are labelled side by side";

  // Started with its page count, then completed, then reported.
  const auto updates = rig.platform.status_updates();
  ASSERT_EQ(rig.statuses(), (Statuses{{"DCKR_PROC", "Dataset labelling started"},
                                      {"SUCCESS", "Dataset Labelling completed"}}));
  EXPECT_EQ(updates[0]["jobParams"]["sample_count"], 2);
  EXPECT_EQ(updates[0]["jobParams"]["dataset_id"], "ds1");
  EXPECT_FALSE(updates[1].contains("jobParams"));
  // Only the started status existed when completion was called.
  EXPECT_EQ(statuses_at_completion, 1u);
}

TEST(AutoAnnotate, ReportsEveryWayARunCanFail) {
  // Each variant names a scripted fault and every observable outcome it must produce, so one loop
  // can check all of them the same way.
  struct Variant {
    const char* name;
    std::function<void(LabellingRig&)> script;
    std::optional<std::string> error;  // nullopt: the run succeeds
    Statuses statuses;
    std::size_t deployments_created;
    std::size_t deletions;
    std::size_t items_written;
    bool completed;
    // The readiness test: its calls on the test image (two per failed
    // attempt) and its waits of 180 s (one before each attempt).
    std::size_t readiness_calls;
    std::size_t readiness_waits;
  };
  const Statuses started = {{"DCKR_PROC", "Dataset labelling started"}};
  // Builds the expected status list, with the started status first only when the failure happens
  // after labelling has begun.
  const auto failed = [&](const std::string& reason, bool after_start) {
    Statuses statuses = after_start ? started : Statuses{};
    statuses.emplace_back("FAILED", "Dataset labelling failed: " + reason);
    return statuses;
  };
  // With 25 items, the written counts match batches of ten, ten and five. A permanent failure on
  // item 3 loses the first batch (15 written), and a malformed result on item 21 loses the last
  // batch (20 written).
  const std::vector<Variant> variants = {
      {"one URL failing for good",
       [](LabellingRig& rig) { rig.model.set_status(rig.item_url(3), 500); },
       "1 of 3 batches could not be labelled", failed("1 of 3 batches could not be labelled", true),
       1, 0, 15, false, 1, 1},
      {"one result of the wrong form",
       [](LabellingRig& rig) { rig.model.set_malformed(rig.item_url(21)); },
       "1 of 3 batches could not be labelled", failed("1 of 3 batches could not be labelled", true),
       1, 0, 20, false, 1, 1},
      {"a batch the backend does not take",
       [](LabellingRig& rig) {
         rig.platform.server().add_route(
             "PUT", "/v2/dataset/update-dataset-items/",
             [](const odp::platform::RouteRequest& request, const std::string&) {
               // Refusing the batch that holds item 12 means its ten items are sent three times in
               // all, so the recorded items total 25 + 2 * 10 = 45.
               const bool refused = request.body.find("item-0012") != std::string::npos;
               return odp::platform::RouteResponse{
                   refused ? 500 : 200,
                   refused ? "" : R"({"success": true, "data": {}, "message": ""})"};
             });
       },
       "1 of 3 batches could not be labelled", failed("1 of 3 batches could not be labelled", true),
       1, 0, 25 + 2 * 10, false, 1, 1},
      {"the model never answering", [](LabellingRig& rig) { rig.model.fail_first_calls(1000); },
       "Model deployment failed", failed("Model deployment failed", false), 1, 1, 0, false, 10, 5},
      {"only the fallback client answering",
       [](LabellingRig& rig) { rig.model.fail_deployment_keys(true); },
       std::nullopt,
       {started[0], {"SUCCESS", "Dataset Labelling completed"}},
       1,
       0,
       25,
       true,
       2,
       1},
      {"an unknown project type",
       [](LabellingRig& rig) {
         rig.write_action({{"project_type", "keypoints"}});
       },
       "Unknown project type: keypoints", failed("Unknown project type: keypoints", false), 0, 0, 0,
       false, 0, 0},
      {"a completion the backend refuses",
       [](LabellingRig& rig) {
         rig.platform.write_response(
             "PUT", kCompletionPath,
             {{"success", false}, {"data", nullptr}, {"message", "locked"}});
       },
       "the backend did not mark the dataset as labelled: locked",
       failed("the backend did not mark the dataset as labelled: locked", true), 1, 0, 25, true, 1,
       1},
  };
  for (const auto& variant : variants) {
    SCOPED_TRACE(variant.name);
    // A fresh rig for each variant keeps recorded calls, requests and waits from leaking between
    // variants.
    LabellingRig rig(25);
    rig.write_action();
    variant.script(rig);
    EXPECT_EQ(run_job(rig), variant.error);
    EXPECT_EQ(rig.statuses(), variant.statuses);
    EXPECT_EQ(rig.requests_to("POST", "/deployments").size(), variant.deployments_created);
    const auto deletions = rig.requests_to("DELETE", "/deployments/");
    EXPECT_EQ(deletions.size(), variant.deletions);
    // A deletion ends the deployment that was created; the others stay.
    EXPECT_EQ(rig.model.deployments().size(), variant.deployments_created - variant.deletions);
    std::size_t readiness_calls = 0;
    // Path-form calls are the readiness test's image predictions; URL-form calls are item
    // predictions.
    for (const auto& call : rig.model.calls()) readiness_calls += call.form == "path" ? 1 : 0;
    EXPECT_EQ(readiness_calls, variant.readiness_calls);
    EXPECT_EQ(rig.sleeps, std::vector<std::chrono::seconds>(variant.readiness_waits, 180s));
    EXPECT_EQ(rig.updated_items().size(), variant.items_written);
    // The completion request is counted even when the backend refuses it, which is why the refusal
    // variant expects completed to be true.
    EXPECT_EQ(rig.requests_to("PUT", kCompletionPath).size(), variant.completed ? 1u : 0u);
  }
}

TEST(AutoAnnotate, TheFallbackClientLabelsWithTheSessionsToken) {
  LabellingRig rig(5);
  rig.write_action();
  // With deployment keys rejected, readiness falls back to the session's client, which must then
  // be used for all item predictions as well.
  rig.model.fail_deployment_keys(true);
  EXPECT_EQ(run_job(rig), std::nullopt);
  for (const auto& call : rig.model.calls()) {
    if (call.form == "url") {
      EXPECT_EQ(call.authorization, "Bearer session-token");
    }
  }
}

TEST(AutoAnnotate, ConstructionNeedsTheTenKeysAndSendsNothing) {
  // Each key paired with whether it lives inside jobParams (true) or at the top level of the
  // action document (false).
  const std::vector<std::pair<std::string, bool>> required = {
      {"action", false},    {"_idProject", false},    {"jobParams", false},
      {"dataset_id", true}, {"version", true},        {"project_type", true},
      {"labels", true},     {"checkpointType", true}, {"model_family", true},
      {"model_key", true}};
  for (const auto& [key, in_job_params] : required) {
    SCOPED_TRACE(key);
    LabellingRig rig(0);
    // A null value tells write_action to remove the key, so exactly one required key is missing
    // per iteration.
    const Json removal = {{key, nullptr}};
    rig.write_action(in_job_params ? removal : Json::object(),
                     in_job_params ? Json::object() : removal);
    LogCapture logs;
    // Construction alone must fail with a KeyError naming the key, and it must send no status
    // update.
    EXPECT_THROW(aa::AutoAnnotate(rig.platform.session(), kActionId, rig.settings()),
                 odp::KeyError);
    EXPECT_EQ(logs.count(spdlog::level::err, "Error initializing AutoAnnotate: '" + key + "'"), 1u);
    EXPECT_TRUE(rig.platform.status_updates().empty());
  }
}

TEST(AutoAnnotate, WithoutAServiceNameUpdatesAreLostAndTheRunGoesOn) {
  LabellingRig rig(12);
  // Removing serviceName makes each status update fail. The run must still label and complete,
  // logging one error for "started" and one for "success".
  rig.write_action({}, {{"serviceName", nullptr}});
  LogCapture logs;
  EXPECT_EQ(run_job(rig), std::nullopt);
  EXPECT_TRUE(rig.platform.status_updates().empty());
  EXPECT_EQ(logs.count(spdlog::level::err, "Exception in update_status: 'serviceName'"), 2u);
  EXPECT_EQ(rig.updated_items().size(), 12u);
  EXPECT_EQ(rig.requests_to("PUT", kCompletionPath).size(), 1u);
}

TEST(AutoAnnotate, LabellingWithoutADeploymentFailsBeforeAnyPipeline) {
  LabellingRig rig(12);
  rig.write_action();
  aa::AutoAnnotate job(rig.platform.session(), kActionId, rig.settings());
  // Processing without first creating a deployment must fail after posting "started" and then
  // FAILED, before any pipeline exists or any item is written.
  EXPECT_THROW(job.start_processing(), odp::Error);
  EXPECT_EQ(job.pipeline(), nullptr);
  EXPECT_EQ(rig.statuses().size(), 2u);
  EXPECT_EQ(rig.statuses()[1].first, "FAILED");
  EXPECT_TRUE(rig.updated_items().empty());
  EXPECT_TRUE(rig.requests_to("PUT", kCompletionPath).empty());
}
