#pragma once
// Clients of a model deployment: whatever answers predictions for the
// labelling job implements IDeployClient. Two forms exist: the deployment
// object itself (`Deployment`, with its access key set) and an
// `OrvaneDeployClient` built from a session and a deployment id. Both are
// safe to call from many threads at once; each call runs on the calling
// thread's reused HTTP connections.

#include <chrono>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "platform/session.hpp"

namespace orvane_data_processing::platform::sdk {

// Base URL of the deployment service (default: the backend's).
inline constexpr const char* kDeployUrlSetting = "ORVANE_DEPLOY_URL";
// Seconds one prediction may take, waiting for the model included.
inline constexpr const char* kPredictionTimeoutSetting = "ORVANE_PREDICTION_TIMEOUT_SECONDS";

inline constexpr std::chrono::seconds kDefaultPredictionTimeout{120};

struct DeployOptions {
  std::string base_url;  // empty: the session's backend URL
  std::chrono::milliseconds prediction_timeout{kDefaultPredictionTimeout};

  // From ORVANE_DEPLOY_URL and ORVANE_PREDICTION_TIMEOUT_SECONDS; ValueError
  // naming the setting when a value is not a positive whole number.
  static DeployOptions from_settings();
};

// What a prediction is asked for: a local image file (sent as the multipart
// part `file`) or the address of an image the model fetches itself.
struct PredictionInput {
  enum class Kind { path, url };
  Kind kind = Kind::url;
  std::string value;

  static PredictionInput path(std::string local_path) {
    return {Kind::path, std::move(local_path)};
  }
  static PredictionInput url(std::string input_url) { return {Kind::url, std::move(input_url)}; }
};

class IDeployClient {
 public:
  virtual ~IDeployClient() = default;
  // The model's prediction result (the answer's `data`). Raises HttpError
  // for a refused or failed call (its status; 0 for transport failures) and
  // Error when the service answers `success` false. Thread-safe.
  virtual Json get_prediction(const PredictionInput& input) = 0;
};

class DeployApi;

// A client of one deployment. With an empty key it authenticates with the
// session's token, as the session's own calls do.
class OrvaneDeployClient final : public IDeployClient {
 public:
  OrvaneDeployClient(const Session& session, std::string deployment_id, std::string key = {},
                     const DeployOptions& options = DeployOptions::from_settings());

  Json get_prediction(const PredictionInput& input) override;
  const std::string& deployment_id() const noexcept { return deployment_id_; }

 private:
  std::shared_ptr<const DeployApi> api_;
  std::string deployment_id_;
  std::string key_;
};

}  // namespace orvane_data_processing::platform::sdk
