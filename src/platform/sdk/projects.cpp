/*
 * Turns a DeploymentRequest into the creation body and posts it through a DeployApi the project
 * owns. The answer's two ids become a Deployment sharing that same DeployApi, plus its
 * DeploymentAction.
 */
#include "platform/sdk/projects.hpp"

#include <utility>

#include "core/errors.hpp"
#include "platform/sdk/deploy_api.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::sdk {
namespace {

// A missing, non-string or empty id is refused alike, so no Deployment or action is built around
// an empty id.
std::string required_id(const Json& answer, const char* key) {
  const Json* value = find_key(answer, key);
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) {
    throw ValueError(std::string("deployment creation answered without ") + key);
  }
  return value->get<std::string>();
}

}  // namespace

Json DeploymentRequest::to_json(const std::string& project_id) const {
  Json body = Json::object();
  // suggested_classes becomes a JSON array of strings and shutdown_threshold a number; every other
  // field is a string.
  body["project_id"] = project_id;
  body["deployment_name"] = deployment_name;
  body["model_id"] = model_id;
  body["model_type"] = model_type;
  body["deployment_type"] = deployment_type;
  body["checkpoint_type"] = checkpoint_type;
  body["checkpoint_value"] = checkpoint_value;
  body["suggested_classes"] = suggested_classes;
  body["model_output"] = model_output;
  body["runtime_framework"] = runtime_framework;
  body["compute_alias"] = compute_alias;
  body["model_family"] = model_family;
  body["model_key"] = model_key;
  body["shutdown_threshold"] = shutdown_threshold;
  return body;
}

Projects::Projects(const Session& session, std::string project_id, const DeployOptions& options)
    : deploy_api_(std::make_shared<const DeployApi>(session, options)),
      project_id_(std::move(project_id)) {}

CreatedDeployment Projects::_create_deployment(const DeploymentRequest& request) const {
  const Json answer = deploy_api_->create_deployment(request.to_json(project_id_));
  return CreatedDeployment{
      std::make_shared<Deployment>(deploy_api_, required_id(answer, "deployment_id")),
      DeploymentAction{required_id(answer, "action_id")}};
}

}  // namespace orvane_data_processing::platform::sdk
