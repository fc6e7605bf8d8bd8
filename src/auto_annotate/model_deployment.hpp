#pragma once
// Deploying the model a labelling action names, and waiting until it
// answers: the deployment gets an access key, then a readiness test sends it
// a small test image until it answers (through the deployment object, or
// else through an OrvaneDeployClient for it). What answered becomes the
// job's deploy client.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdk/deploy_client.hpp"
#include "platform/sdk/deployment.hpp"
#include "platform/session.hpp"

namespace orvane_data_processing::auto_annotate {

// The test image: 200 x 100 pixels, pure red, PNG.
inline constexpr const char* kTestImageName = "simple_image.png";
inline constexpr int kTestImageWidth = 200;
inline constexpr int kTestImageHeight = 100;
// Minutes of idleness after which the platform ends the deployment.
inline constexpr int kShutdownThreshold = 15;

using SleepFunction = std::function<void(std::chrono::seconds)>;

struct ReadinessOptions {
  int max_tries = 5;
  std::chrono::seconds initial_wait{180};
  std::chrono::seconds retry_wait{180};
  SleepFunction sleep;  // empty: the calling thread sleeps
  // Where the test image's private folder is made (empty: the system's
  // temporary folder).
  std::string image_folder_parent;
};

// The values a deployment is asked for beside the project type, which
// becomes its `model_output`.
struct ModelDeploymentParameters {
  std::string model_id;
  std::string model_type = "pretrained";
  std::string deployment_type = "regular";
  std::string checkpoint_type = "pretrained";
  std::string checkpoint_value;
  std::vector<std::string> suggested_classes;
  std::string compute_alias;
  std::string runtime_framework = "Pytorch";
  std::string model_family;
  std::string model_key;
};

// Creates the deployment (named by a new short id, shutdown threshold 15),
// sets its access key and runs the readiness test. Returns the client that
// answered. A deployment whose test failed is deleted (best effort) and
// "Model deployment failed" is raised; every failure is logged as "Error
// creating model deployment: <reason>" and raised.
std::shared_ptr<platform::sdk::IDeployClient> create_model_deployment_client(
    const platform::Session& session, const std::string& project_type,
    const std::string& project_id, const ModelDeploymentParameters& parameters = {},
    const ReadinessOptions& readiness = {},
    const platform::sdk::DeployOptions& deploy = platform::sdk::DeployOptions::from_settings());

// The readiness test: writes the test image into a private temporary
// folder, waits `initial_wait`, then tries up to `max_tries` times (waiting
// `retry_wait` between attempts) the deployment object and, when it fails,
// a new OrvaneDeployClient authenticated by the session. Returns what
// answered first, or null when no attempt succeeded. The folder is removed
// when the test ends (a failed removal is logged, nothing more).
std::shared_ptr<platform::sdk::IDeployClient> test_model_prediction(
    const platform::Session& session, const std::shared_ptr<platform::sdk::Deployment>& deployment,
    const ReadinessOptions& readiness = {},
    const platform::sdk::DeployOptions& deploy = platform::sdk::DeployOptions::from_settings());

// Writes the test image as `folder`/simple_image.png and returns its path;
// raises after "Failed to create test image: <reason>".
std::string _create_test_image(const std::string& folder);

}  // namespace orvane_data_processing::auto_annotate
