/*
 * Binds one deployment id to a shared DeployApi and forwards key creation, prediction and deletion
 * to it. The only mutable state is the access key, which a mutex guards.
 */
#include "platform/sdk/deployment.hpp"

#include <utility>

#include "core/errors.hpp"
#include "platform/sdk/deploy_api.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::sdk {

Deployment::Deployment(std::shared_ptr<const DeployApi> api, std::string deployment_id)
    : api_(std::move(api)), deployment_id_(std::move(deployment_id)) {
  if (!api_) throw ValueError("a deployment needs the deployment service");
}

Json Deployment::create_auth_key(int count) const {
  if (count < 1) throw ValueError("count must be at least 1");
  return api_->create_auth_keys(deployment_id_, count);
}

void Deployment::set_auth_key(std::string key) {
  std::lock_guard lock(key_mutex_);
  key_ = std::move(key);
}

Json Deployment::get_prediction(const PredictionInput& input) {
  // The key is copied under the lock and the request runs unlocked, so a slow prediction never
  // blocks set_auth_key or other predictions.
  std::string key;
  {
    std::lock_guard lock(key_mutex_);
    key = key_;
  }
  return api_->predict(deployment_id_, key, input);
}

void Deployment::delete_deployment() const {
  api_->delete_deployment(deployment_id_);
}

}  // namespace orvane_data_processing::platform::sdk
