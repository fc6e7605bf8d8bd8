#include "auto_annotate/model_deployment.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/errors.hpp"
#include "labelling_rig.hpp"
#include "platform/sdk/projects.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
namespace aa = odp::auto_annotate;
namespace sdk = odp::platform::sdk;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using odp::Json;
using odp::testing::LabellingRig;
using odp::testing::LogCapture;

namespace {

// A deployment on the rig's platform, with its key set.
std::shared_ptr<sdk::Deployment> deploy(LabellingRig& rig, const aa::LabellingSettings& settings) {
  sdk::DeploymentRequest request;
  request.deployment_name = "d1";
  request.model_output = "detection";
  const sdk::Projects project(rig.platform.session(), "p1", settings.deploy);
  // A deployment with one freshly created auth key set on it, as the job's own deployment would
  // have.
  auto deployment = project._create_deployment(request).deployment;
  deployment->set_auth_key(deployment->create_auth_key(1)[0]["key"]);
  return deployment;
}

bool folder_is_empty(const std::string& path) {
  return fs::is_empty(path);
}

// The messages logged that start with one of the readiness test's lines.
std::vector<std::string> readiness_lines(const LogCapture& logs) {
  // A static list of the first words of the readiness check's log lines; other log lines are
  // ignored.
  static const std::vector<std::string> prefixes = {"Waiting ", "Prediction attempt",
                                                    "Prediction successful", "Error using", "All "};
  std::vector<std::string> lines;
  for (const auto& entry : logs.entries()) {
    for (const auto& prefix : prefixes) {
      if (entry.message.rfind(prefix, 0) == 0) {
        // Keeps each message up to its first colon, dropping variable detail. A message without a
        // colon is kept whole, since find returns npos.
        lines.push_back(entry.message.substr(0, entry.message.find(':')));
        break;
      }
    }
  }
  return lines;
}

}  // namespace

TEST(Readiness, AnsweringDeploymentIsTheClientAfterTheFirstWait) {
  LabellingRig rig(0);
  auto settings = rig.settings();
  const auto deployment = deploy(rig, settings);
  LogCapture logs;
  const auto client = aa::test_model_prediction(rig.platform.session(), deployment,
                                                settings.readiness, settings.deploy);
  // The deployment answered, so the function returns the same deployment object rather than a new
  // client.
  EXPECT_EQ(client, deployment);
  EXPECT_EQ(rig.sleeps, std::vector<std::chrono::seconds>{180s});
  EXPECT_EQ(readiness_lines(logs),
            (std::vector<std::string>{"Waiting 180 seconds before first prediction attempt...",
                                      "Prediction attempt 1/5",
                                      "Prediction successful with deployment class"}));
  const auto calls = rig.model.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].form, "path");
  EXPECT_EQ(calls[0].input, "simple_image.png");
  EXPECT_EQ(rig.model.bad_test_images(), 0u) << "the test image is 200 x 100 pure red";
  EXPECT_TRUE(folder_is_empty(rig.image_parent.path())) << "the image and its folder are gone";
}

TEST(Readiness, FallsBackToAClientOfTheSession) {
  LabellingRig rig(0);
  auto settings = rig.settings();
  const auto deployment = deploy(rig, settings);
  rig.model.fail_deployment_keys(true);
  // Both calls of attempt 1 fail. In attempt 2 the deployment still fails on its key, and the
  // session client succeeds, giving two waits.
  rig.model.fail_first_calls(2);  // the whole first attempt
  LogCapture logs;
  const auto client = aa::test_model_prediction(rig.platform.session(), deployment,
                                                settings.readiness, settings.deploy);
  const auto* fallback = dynamic_cast<sdk::OrvaneDeployClient*>(client.get());
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->deployment_id(), deployment->deployment_id());
  EXPECT_EQ(rig.sleeps, (std::vector<std::chrono::seconds>{180s, 180s}));
  EXPECT_EQ(readiness_lines(logs),
            (std::vector<std::string>{
                "Waiting 180 seconds before first prediction attempt...", "Prediction attempt 1/5",
                "Error using deployment class", "Error using deploy client",
                "Prediction attempt 1 failed, retrying...",
                "Waiting 180 seconds before next attempt...", "Prediction attempt 2/5",
                "Error using deployment class", "Prediction successful with deployment client"}));
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Prediction attempt 1 failed, retrying..."));
  // The fallback client's prediction carries the session token.
  EXPECT_EQ(rig.model.calls().back().authorization,
            std::string("Bearer ") + odp::testing::kSessionToken);
}

TEST(Readiness, GivesUpAfterItsAttempts) {
  LabellingRig rig(0);
  auto settings = rig.settings();
  const auto deployment = deploy(rig, settings);
  // Only path-form calls fail, so all five attempts fail on both clients: 5 waits and 10 calls.
  rig.model.fail_path_form(true);  // URLs would work; the test sends an image
  LogCapture logs;
  EXPECT_EQ(aa::test_model_prediction(rig.platform.session(), deployment, settings.readiness,
                                      settings.deploy),
            nullptr);
  EXPECT_EQ(rig.sleeps, std::vector<std::chrono::seconds>(5, 180s));
  EXPECT_EQ(rig.model.calls().size(), 10u);
  for (int attempt = 1; attempt <= 4; ++attempt) {
    EXPECT_TRUE(logs.contains(spdlog::level::warn, "Prediction attempt " + std::to_string(attempt) +
                                                       " failed, retrying..."));
  }
  // The fifth failure is not logged as a retry; the final error line is logged instead.
  EXPECT_FALSE(logs.contains("Prediction attempt 5 failed"));
  EXPECT_TRUE(logs.contains(spdlog::level::err, "All 5 prediction attempts failed"));
  EXPECT_TRUE(folder_is_empty(rig.image_parent.path()));

  rig.sleeps.clear();
  // With zero tries the initial wait still happens, but no call is made, so the call count stays
  // at the earlier 10.
  settings.readiness.max_tries = 0;
  EXPECT_EQ(aa::test_model_prediction(rig.platform.session(), deployment, settings.readiness,
                                      settings.deploy),
            nullptr);
  EXPECT_EQ(rig.sleeps, std::vector<std::chrono::seconds>{180s});
  EXPECT_EQ(rig.model.calls().size(), 10u);
}

TEST(Readiness, AFailedDeploymentIsDeletedAndReported) {
  LabellingRig rig(0);
  auto settings = rig.settings();
  settings.readiness.max_tries = 2;
  // Every call fails, so both attempts fail. The deployment must then be deleted and the error
  // raised with a fixed message and logged once.
  rig.model.fail_first_calls(1000);
  LogCapture logs;
  aa::ModelDeploymentParameters parameters;
  parameters.model_key = "m";
  try {
    aa::create_model_deployment_client(rig.platform.session(), "detection", "p1", parameters,
                                       settings.readiness, settings.deploy);
    FAIL() << "a deployment that never answers must fail";
  } catch (const odp::Error& error) {
    EXPECT_EQ(std::string(error.what()), "Model deployment failed");
  }
  EXPECT_TRUE(rig.model.deployments().empty());
  EXPECT_EQ(rig.requests_to("DELETE", "/deployments/").size(), 1u);
  EXPECT_EQ(
      logs.count(spdlog::level::err, "Error creating model deployment: Model deployment failed"),
      1u);
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Model deployment failed"));
}

TEST(Readiness, TheTestImageIsASmallRedPicture) {
  odp::testing::TempDir folder;
  const std::string path = aa::_create_test_image(folder.path());
  EXPECT_EQ(path, folder.file("simple_image.png"));
  const cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(image.cols, 200);
  ASSERT_EQ(image.rows, 100);
  ASSERT_EQ(image.type(), CV_8UC3);
  EXPECT_EQ(
      cv::norm(image, cv::Mat(image.size(), image.type(), cv::Scalar(0, 0, 255)), cv::NORM_INF), 0);

  LogCapture logs;
  // Writing into a folder that does not exist must throw and log the failure.
  EXPECT_THROW(aa::_create_test_image(folder.file("missing/folder")), odp::Error);
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Failed to create test image: "));
}
