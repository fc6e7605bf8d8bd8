/*
 * Deploys the requested model and checks that it answers before labelling uses it.
 * create_model_deployment_client() builds a deployment request, creates the deployment, gives it
 * an auth key and hands it to test_model_prediction(). That test writes a small red image into a
 * private temporary folder and retries predictions on it, waiting between attempts. The client
 * that answered is returned. When no client answered, or the test raised, the deployment is
 * deleted before the error is raised.
 */
#include "auto_annotate/model_deployment.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <thread>
#include <utility>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "platform/sdk/projects.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
namespace sdk = orvane_data_processing::platform::sdk;

namespace orvane_data_processing::auto_annotate {
namespace {

// A folder only this process can enter (mode 0700), removed with its
// contents when the readiness test ends: no other job shares the test image
// and nobody can plant a link in its place.
class PrivateFolder {
 public:
  explicit PrivateFolder(const std::string& parent) {
    // An empty parent falls back to the system temporary directory; mkdtemp replaces the six X's
    // in place, which is why the pattern string must be mutable.
    const std::string base = parent.empty() ? fs::temp_directory_path().string() : parent;
    std::string pattern = path_join({base, "orvane-readiness-XXXXXX"});
    if (mkdtemp(pattern.data()) == nullptr) {
      throw IoError("cannot create a folder under " + base + ": " + std::strerror(errno));
    }
    path_ = std::move(pattern);
  }
  // Removal errors are logged instead of thrown, because a destructor may run while another
  // exception is already unwinding.
  ~PrivateFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
    if (error) log_warning("Could not remove the test image folder %s: %s", path_, error.message());
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
};

// Uses only the first entry of the answer; an empty list, or an entry without a text `key`,
// raises.
std::string first_key(const Json& keys) {
  require_type(keys.is_array(), "auth key answer", "a list");
  if (keys.empty()) throw IndexError("list index out of range");
  const Json* key = find_key(keys.front(), "key");
  if (key == nullptr) throw KeyError("key");
  require_type(key->is_string(), "key", "a str");
  return key->get<std::string>();
}

// Swallows its own failure, so the error that caused the cleanup is the one that propagates.
void delete_deployment_quietly(const sdk::Deployment& deployment) {
  try {
    deployment.delete_deployment();
    log_info("Deleted deployment %s", deployment.deployment_id());
  } catch (const std::exception& error) {
    log_warning("Could not delete deployment %s: %s", deployment.deployment_id(),
                redact_urls_in_text(error.what()));
  }
}

// A readiness sleep hook, when set, replaces the real sleep, so the waits can be shortened without
// changing the retry loop.
void wait(const ReadinessOptions& readiness, std::chrono::seconds duration) {
  if (readiness.sleep) {
    readiness.sleep(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

}  // namespace

std::string _create_test_image(const std::string& folder) {
  try {
    const std::string path = path_join({folder, kTestImageName});
    // OpenCV keeps channels in blue, green, red order.
    const cv::Mat red(kTestImageHeight, kTestImageWidth, CV_8UC3, cv::Scalar(0, 0, 255));
    bool written = false;
    try {
      // imwrite can fail by returning false or by throwing; both cases become an IoError naming
      // the path.
      written = cv::imwrite(path, red);
    } catch (const cv::Exception& error) {
      throw IoError("cannot write " + path + ": " + error.what());
    }
    if (!written) throw IoError("cannot write " + path);
    log_debug("Created test image successfully");
    return path;
  } catch (const std::exception& error) {
    log_error("Failed to create test image: %s", error.what());
    throw;
  }
}

std::shared_ptr<sdk::IDeployClient> test_model_prediction(
    const platform::Session& session, const std::shared_ptr<sdk::Deployment>& deployment,
    const ReadinessOptions& readiness, const sdk::DeployOptions& deploy) {
  if (!deployment) throw ValueError("the readiness test needs a deployment");
  // Declared before the image so that folder and image outlive every attempt and are removed on
  // any return or throw.
  const PrivateFolder folder(readiness.image_folder_parent);
  const auto image = sdk::PredictionInput::path(_create_test_image(folder.path()));

  log_info("Waiting %s seconds before first prediction attempt...", readiness.initial_wait.count());
  wait(readiness, readiness.initial_wait);
  // Each attempt first tries the deployment itself, then a fresh deploy client made from its id,
  // and returns the first that answers. With 3 tries and a 180-second wait, giving up takes 180 +
  // 2 × 180 = 540 seconds of waiting, because no wait follows the last attempt. A max_tries below
  // 1 skips the loop and returns null after the first wait.
  for (int attempt = 1; attempt <= readiness.max_tries; ++attempt) {
    log_info("Prediction attempt %s/%s", attempt, readiness.max_tries);
    try {
      deployment->get_prediction(image);
      log_info("Prediction successful with deployment class");
      return deployment;
    } catch (const std::exception& error) {
      log_error("Error using deployment class: %s", redact_urls_in_text(error.what()));
    }
    try {
      auto client = std::make_shared<sdk::OrvaneDeployClient>(session, deployment->deployment_id(),
                                                              std::string(), deploy);
      client->get_prediction(image);
      log_info("Prediction successful with deployment client");
      return client;
    } catch (const std::exception& error) {
      log_error("Error using deploy client: %s", redact_urls_in_text(error.what()));
    }
    if (attempt == readiness.max_tries) {
      log_error("All %s prediction attempts failed", readiness.max_tries);
      break;
    }
    log_warning("Prediction attempt %s failed, retrying...", attempt);
    log_info("Waiting %s seconds before next attempt...", readiness.retry_wait.count());
    wait(readiness, readiness.retry_wait);
  }
  // Null means no attempt succeeded; create_model_deployment_client turns it into a failure.
  return nullptr;
}

std::shared_ptr<sdk::IDeployClient> create_model_deployment_client(
    const platform::Session& session, const std::string& project_type,
    const std::string& project_id, const ModelDeploymentParameters& parameters,
    const ReadinessOptions& readiness, const sdk::DeployOptions& deploy) {
  log_info("Creating model deployment...");
  const sdk::Projects projects(session, project_id, deploy);
  try {
    sdk::DeploymentRequest request;
    // A newly generated short id names the deployment.
    request.deployment_name = generate_short_uuid();
    request.model_id = parameters.model_id;
    request.model_type = parameters.model_type;
    request.deployment_type = parameters.deployment_type;
    request.checkpoint_type = parameters.checkpoint_type;
    request.checkpoint_value = parameters.checkpoint_value;
    request.suggested_classes = parameters.suggested_classes;
    request.model_output = project_type;
    request.runtime_framework = parameters.runtime_framework;
    request.compute_alias = parameters.compute_alias;
    request.model_family = parameters.model_family;
    request.model_key = parameters.model_key;
    request.shutdown_threshold = kShutdownThreshold;
    const auto [deployment, action] = projects._create_deployment(request);

    // One auth key is requested, and the first key returned is set on the deployment before any
    // prediction is tried.
    deployment->set_auth_key(first_key(deployment->create_auth_key(1)));
    log_debug("Deployment ID: %s, Action ID: %s", deployment->deployment_id(), action.action_id);

    std::shared_ptr<sdk::IDeployClient> client;
    try {
      // Any raise from the test, including a failure to write the test image, deletes the
      // deployment before the error propagates.
      client = test_model_prediction(session, deployment, readiness, deploy);
    } catch (const std::exception&) {
      delete_deployment_quietly(*deployment);
      throw;
    }
    if (!client) {
      log_error("Model deployment failed");
      delete_deployment_quietly(*deployment);
      throw Error("Model deployment failed");
    }
    log_info("Model deployment successful.");
    return client;
  } catch (const std::exception& error) {
    log_error("Error creating model deployment: %s", redact_urls_in_text(error.what()));
    throw;
  }
}

}  // namespace orvane_data_processing::auto_annotate
