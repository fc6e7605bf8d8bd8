#pragma once
// A project of the platform, as the SDK hands it to jobs. Deployments are
// created through it.

#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/sdk/deploy_client.hpp"
#include "platform/sdk/deployment.hpp"
#include "platform/session.hpp"

namespace orvane_data_processing::platform::sdk {

// The values a deployment is created with, sent in this order after
// `project_id`.
struct DeploymentRequest {
  std::string deployment_name;
  std::string model_id;
  std::string model_type;
  std::string deployment_type;
  std::string checkpoint_type;
  std::string checkpoint_value;
  std::vector<std::string> suggested_classes;
  std::string model_output;
  std::string runtime_framework;
  std::string compute_alias;
  std::string model_family;
  std::string model_key;
  int shutdown_threshold = 0;

  Json to_json(const std::string& project_id) const;
};

struct CreatedDeployment {
  std::shared_ptr<Deployment> deployment;
  DeploymentAction action;
};

class Projects {
 public:
  Projects(const Session& session, std::string project_id,
           const DeployOptions& options = DeployOptions::from_settings());

  const std::string& project_id() const noexcept { return project_id_; }

  // POST /deployments with the session's token. Raises HttpError or Error
  // when the service refuses, ValueError when its answer lacks the
  // deployment's or the action's id.
  CreatedDeployment _create_deployment(const DeploymentRequest& request) const;

 private:
  std::shared_ptr<const DeployApi> deploy_api_;
  std::string project_id_;
};

}  // namespace orvane_data_processing::platform::sdk
