/*
 * Tests the deployment SDK against the local platform fixture with a model server attached to it.
 * Projects::_create_deployment posts a DeploymentRequest and returns a Deployment and an action.
 * The Deployment creates auth keys, uses one, predicts by URL or local file path, and can be
 * deleted. OrvaneDeployClient predicts by deployment ID using a given key, or the session token
 * when the key is empty. The tests cover HTTP status on failures, percent-encoded IDs, concurrent
 * predictions while the key changes, timeouts, and DeployOptions read from the environment.
 */
#include "platform/sdk/deploy_client.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "platform/sdk/deploy_api.hpp"
#include "platform/sdk/deployment.hpp"
#include "platform/sdk/projects.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/model_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace sdk = odp::platform::sdk;
using namespace std::chrono_literals;
using odp::Json;
using odp::testing::LocalPlatformFixture;
using odp::testing::ModelServer;

namespace {

// Builds a fixed request; the creation test compares the recorded body with its to_json output for
// the project name.
sdk::DeploymentRequest detection_request() {
  sdk::DeploymentRequest request;
  request.deployment_name = "d1";
  request.model_type = "pretrained";
  request.deployment_type = "regular";
  request.checkpoint_type = "pretrained";
  request.suggested_classes = {"cat", "dog"};
  request.model_output = "detection";
  request.runtime_framework = "Pytorch";
  request.model_family = "yolo";
  request.model_key = "yolov8n";
  request.shutdown_threshold = 15;
  return request;
}

// Sets only base_url so deploy calls reach the fixture, leaving timeouts at their defaults.
sdk::DeployOptions options_for(const LocalPlatformFixture& platform) {
  sdk::DeployOptions options;
  options.base_url = platform.base_url();
  return options;
}

// Sets an environment variable for one test, restoring it afterwards.
class ScopedSetting {
 public:
  // Saves any earlier value before overwriting it, so the destructor can restore it or unset the
  // variable; name must outlive the object.
  ScopedSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value, 1);
  }
  ~ScopedSetting() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace

TEST(DeployClient, CreatesADeploymentAndPredictsThroughBothForms) {
  LocalPlatformFixture platform("session-token");
  ModelServer model(platform.server());
  const sdk::Projects project(platform.session(), "p 1", options_for(platform));
  const auto [deployment, action] = project._create_deployment(detection_request());
  ASSERT_TRUE(deployment);
  EXPECT_FALSE(action.action_id.empty());
  const auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  // One recorded request shows that creation is a single POST whose body equals to_json with the
  // project name.
  EXPECT_EQ(requests[0]["body"], detection_request().to_json("p 1"));

  const Json keys = deployment->create_auth_key(1);
  ASSERT_EQ(keys.size(), 1u);
  const std::string key = keys[0]["key"];
  deployment->set_auth_key(key);

  const std::string url = platform.object_url("ds/img_7.jpg");
  const Json result = deployment->get_prediction(sdk::PredictionInput::url(url));
  ASSERT_TRUE(result.is_array());
  // The model server answers a URL prediction with the file name as category, which lets each
  // result be matched to its input.
  EXPECT_EQ(result[0]["category"], "img_7.jpg");

  odp::testing::TempDir folder;
  const std::string image = folder.file("simple_image.png");
  odp::testing::write_file(image, odp::testing::make_test_png(8, 8));
  // The stand-in takes only the readiness test's red image.
  EXPECT_THROW(deployment->get_prediction(sdk::PredictionInput::path(image)), odp::HttpError);

  // A client without a key speaks with the session's token.
  sdk::OrvaneDeployClient client(platform.session(), deployment->deployment_id(), "",
                                 options_for(platform));
  EXPECT_EQ(client.get_prediction(sdk::PredictionInput::url(url))[0]["category"], "img_7.jpg");

  const auto calls = model.calls();
  // Three calls are recorded. These are the URL call with the key, the rejected path call, which
  // records only the file name, and the keyless client's call with the session token.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].form, "url");
  EXPECT_EQ(calls[0].input, url);
  EXPECT_EQ(calls[0].authorization, "Bearer " + key);
  EXPECT_EQ(calls[1].form, "path");
  EXPECT_EQ(calls[1].input, "simple_image.png");
  EXPECT_EQ(calls[2].authorization, "Bearer session-token");
  EXPECT_EQ(model.bad_test_images(), 1u);
}

TEST(DeployClient, FailuresCarryTheirStatus) {
  LocalPlatformFixture platform("session-token");
  ModelServer model(platform.server());
  const sdk::Projects project(platform.session(), "p1", options_for(platform));
  const auto created = project._create_deployment(detection_request());
  const std::string id = created.deployment->deployment_id();
  const std::string url = platform.object_url("a.jpg");

  // Maps a successful prediction to 200 and an HttpError to its status, so each case can be
  // compared as a number.
  const auto status_of = [&](sdk::IDeployClient& client) -> long {
    try {
      client.get_prediction(sdk::PredictionInput::url(url));
      return 200;
    } catch (const odp::HttpError& error) {
      return error.status();
    }
  };
  sdk::OrvaneDeployClient stranger(platform.session(), id, "not-a-key", options_for(platform));
  // A key the deployment never issued is refused with 401.
  EXPECT_EQ(status_of(stranger), 401);

  model.set_status(url, 500);
  sdk::OrvaneDeployClient client(platform.session(), id, "", options_for(platform));
  try {
    client.get_prediction(sdk::PredictionInput::url(url));
    FAIL() << "a 500 must raise";
  } catch (const odp::HttpError& error) {
    EXPECT_EQ(error.status(), 500);
    // The error text combines a fixed prefix with "HTTP <status>: <body>".
    EXPECT_EQ(std::string(error.what()), "prediction failed: HTTP 500: scripted failure");
  }

  created.deployment->delete_deployment();
  // After deletion, predictions answer 404 and key creation throws. A path to a missing file
  // throws FileNotFoundError.
  EXPECT_EQ(status_of(client), 404);
  EXPECT_THROW(created.deployment->create_auth_key(1), odp::HttpError);
  EXPECT_THROW(created.deployment->get_prediction(sdk::PredictionInput::path("/no/such.png")),
               odp::FileNotFoundError);
}

TEST(DeployClient, PercentEncodesDeploymentIdsInPaths) {
  LocalPlatformFixture platform;
  ModelServer model(platform.server());
  // The ID "../x?y" must be percent-encoded, so "/" becomes %2F and "?" becomes %3F, and the ID
  // cannot escape its path segment or start a query; the model is never called.
  sdk::OrvaneDeployClient client(platform.session(), "../x?y", "", options_for(platform));
  EXPECT_THROW(client.get_prediction(sdk::PredictionInput::url("http://a/b.jpg")), odp::HttpError);
  const sdk::Deployment odd(
      std::make_shared<const sdk::DeployApi>(platform.session(), options_for(platform)), "../x?y");
  EXPECT_THROW(odd.delete_deployment(), odp::HttpError);
  EXPECT_EQ(platform.requests().back()["path"], "/deployments/..%2Fx%3Fy");
  EXPECT_TRUE(model.calls().empty());
}

TEST(DeployClient, OneDeploymentServesManyThreadsWhileItsKeyChanges) {
  LocalPlatformFixture platform("session-token", 32);
  ModelServer model(platform.server());
  model.set_latency(5ms);
  const sdk::Projects project(platform.session(), "p1", options_for(platform));
  const auto created = project._create_deployment(detection_request());
  const Json keys = created.deployment->create_auth_key(2);
  created.deployment->set_auth_key(keys[0]["key"]);

  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  // Sixteen threads make four predictions each, 64 in total, while the main thread switches keys.
  // Every answer must match its name, and peak_in_flight above 1 shows the calls overlapped.
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < 4; ++n) {
        const std::string name = "img_" + std::to_string(t) + "_" + std::to_string(n) + ".jpg";
        const Json result = created.deployment->get_prediction(
            sdk::PredictionInput::url(platform.object_url(name)));
        if (result[0]["category"] == name) ++answered;
      }
    });
  }
  created.deployment->set_auth_key(keys[1]["key"]);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answered, 64);
  EXPECT_GT(model.peak_in_flight(), 1u);
}

TEST(DeployClient, APredictionGivesUpAfterItsTimeOut) {
  LocalPlatformFixture platform;
  ModelServer model(platform.server());
  // The 600 ms latency exceeds the 100 ms timeout. Status 0 and an elapsed time under 550 ms show
  // the client gave up instead of waiting for the answer.
  model.set_latency(600ms);
  sdk::DeployOptions options = options_for(platform);
  options.prediction_timeout = 100ms;
  const sdk::Projects project(platform.session(), "p1", options);
  const auto created = project._create_deployment(detection_request());
  const auto start = std::chrono::steady_clock::now();
  try {
    created.deployment->get_prediction(sdk::PredictionInput::url(platform.object_url("a.jpg")));
    FAIL() << "the prediction should have timed out";
  } catch (const odp::HttpError& error) {
    EXPECT_EQ(error.status(), 0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 550ms);
}

// from_settings reads the URL and a timeout in whole seconds, and uses 120 s when the timeout is
// unset. Zero, negative, non-numeric and fractional values are rejected with ValueError.
TEST(DeployClient, SettingsComeFromTheEnvironment) {
  {
    ScopedSetting url(sdk::kDeployUrlSetting, "http://models:8080");
    ScopedSetting timeout(sdk::kPredictionTimeoutSetting, "30");
    const auto options = sdk::DeployOptions::from_settings();
    EXPECT_EQ(options.base_url, "http://models:8080");
    EXPECT_EQ(options.prediction_timeout, 30s);
  }
  EXPECT_EQ(sdk::DeployOptions::from_settings().prediction_timeout, 120s);
  for (const char* bad : {"0", "-5", "soon", "1.5"}) {
    ScopedSetting timeout(sdk::kPredictionTimeoutSetting, bad);
    EXPECT_THROW(sdk::DeployOptions::from_settings(), odp::ValueError) << bad;
  }
}
