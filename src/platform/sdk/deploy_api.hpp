#pragma once
// The deployment protocol as the SDK objects speak it (internal to the SDK).
// Every answer is a BackendResponse {"success", "data", "message"}:
//
//   POST   /deployments                 {"project_id", the 13 request values}
//                                       -> {"deployment_id", "action_id"}
//   POST   /deployments/<id>/auth-keys  {"count": n} -> [{"key"}, ...]
//   POST   /deployments/<id>/predict    multipart part `file`, or {"input_url"}
//                                       -> the prediction result
//   DELETE /deployments/<id>            -> {}
//
// Management calls carry the session's token; a prediction carries the
// deployment's key, or the token when there is none. Ids are percent-encoded
// as one path segment. Immutable once built, so shared across threads.

#include <string>

#include "core/http_client.hpp"
#include "core/json.hpp"
#include "platform/sdk/deploy_client.hpp"
#include "platform/session.hpp"

namespace orvane_data_processing::platform::sdk {

class DeployApi {
 public:
  DeployApi(const Session& session, const DeployOptions& options);

  const std::string& base_url() const noexcept { return base_url_; }

  // `data` of the creation answer.
  Json create_deployment(const Json& request) const;
  // `data` of the key answer (a list of {"key"} objects, as the service sends it).
  Json create_auth_keys(const std::string& deployment_id, int count) const;
  void delete_deployment(const std::string& deployment_id) const;
  // `key` empty: the session's token authenticates the call.
  Json predict(const std::string& deployment_id, const std::string& key,
               const PredictionInput& input) const;

 private:
  Json call(std::string_view method, const std::string& path, const std::string& body,
            HttpHeaders headers, const std::string& bearer, const HttpOptions& options,
            std::string_view what) const;

  std::string base_url_;
  std::string session_token_;
  HttpOptions management_options_;
  HttpOptions prediction_options_;
};

// A multipart/form-data body holding the file at `path` as the part `name`;
// returns the body and sets `content_type` (with its boundary). Raises
// FileNotFoundError or IoError when the file cannot be read.
std::string multipart_file_body(const std::string& name, const std::string& path,
                                std::string& content_type);

}  // namespace orvane_data_processing::platform::sdk
