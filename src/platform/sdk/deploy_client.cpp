/*
 * Builds deployment options from settings, and a client that forwards each prediction to its own
 * DeployApi, built from the session, with a fixed deployment id and key.
 */
#include "platform/sdk/deploy_client.hpp"

#include <cstdint>
#include <utility>

#include "platform/sdk/deploy_api.hpp"
#include "platform/settings.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::sdk {

DeployOptions DeployOptions::from_settings() {
  constexpr std::int64_t kDaySeconds = 24 * 3600;
  DeployOptions options;
  options.base_url = text_setting(kDeployUrlSetting);
  // Read as whole seconds bounded from 1 to 86400, defaulting to 120, then stored as milliseconds.
  options.prediction_timeout = std::chrono::seconds(whole_number_setting(
      kPredictionTimeoutSetting, kDefaultPredictionTimeout.count(), 1, kDaySeconds));
  return options;
}

OrvaneDeployClient::OrvaneDeployClient(const Session& session, std::string deployment_id,
                                       std::string key, const DeployOptions& options)
    : api_(std::make_shared<const DeployApi>(session, options)),
      deployment_id_(std::move(deployment_id)),
      key_(std::move(key)) {}

Json OrvaneDeployClient::get_prediction(const PredictionInput& input) {
  return api_->predict(deployment_id_, key_, input);
}

}  // namespace orvane_data_processing::platform::sdk
