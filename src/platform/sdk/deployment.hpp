#pragma once
// The deployment object that deployment creation returns: it hands out access
// keys, answers predictions with the key it was given, and can be deleted.

#include <memory>
#include <mutex>
#include <string>

#include "core/json.hpp"
#include "platform/sdk/deploy_client.hpp"

namespace orvane_data_processing::platform::sdk {

class DeployApi;

// The platform action that carries out a deployment.
struct DeploymentAction {
  std::string action_id;
};

class Deployment final : public IDeployClient {
 public:
  Deployment(std::shared_ptr<const DeployApi> api, std::string deployment_id);

  const std::string& deployment_id() const noexcept { return deployment_id_; }

  // Asks the service for `count` new access keys: its answer, a list of
  // {"key": ...} objects. The keys are secrets: never log them.
  Json create_auth_key(int count) const;

  // The key later predictions authenticate with (without one, the session's
  // token). May be called while predictions run.
  void set_auth_key(std::string key);

  Json get_prediction(const PredictionInput& input) override;

  // DELETE of the deployment; raises as the other calls do.
  void delete_deployment() const;

 private:
  std::shared_ptr<const DeployApi> api_;
  std::string deployment_id_;
  mutable std::mutex key_mutex_;
  std::string key_;
};

}  // namespace orvane_data_processing::platform::sdk
