#pragma once
// The backend client of a platform session. Every backend call of the
// service goes through get/post/put, each returning the backend's answer as a
// BackendResponse object {"success", "data", "message"}; callers read
// `success` themselves. A transport failure throws HttpError. Safe to call
// from many threads at once; virtual so tests can stand in a fake.

#include <string>

#include "core/http_client.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::platform {

class RpcClient {
 public:
  // `base_url` such as "http://127.0.0.1:8080"; the token, when not empty,
  // is sent as "Authorization: Bearer <token>" and never logged.
  RpcClient(std::string base_url, std::string access_token, HttpOptions options = {});
  virtual ~RpcClient();
  RpcClient(const RpcClient&) = delete;
  RpcClient& operator=(const RpcClient&) = delete;

  virtual Json get(const std::string& path);
  virtual Json post(const std::string& path, const Json& payload, const HttpHeaders& headers = {});
  virtual Json put(const std::string& path, const Json& payload = Json::object());

  const std::string& base_url() const noexcept { return base_url_; }
  // The session's token, for platform services that authenticate with it
  // beside the backend (model deployments). Never log it.
  const std::string& access_token() const noexcept { return access_token_; }

 protected:
  // For test fakes that override every operation.
  RpcClient() = default;

 private:
  Json call(const char* method, const std::string& path, const Json* payload,
            const HttpHeaders& extra_headers);

  std::string base_url_;
  std::string access_token_;
  HttpOptions options_;
};

// Turns an HTTP answer into a BackendResponse: a JSON object body is
// returned as is (whatever the status); anything else becomes
// {"success": false, "data": null, "message": "HTTP <status>: <text>"}.
Json to_backend_response(const HttpResponse& response);

}  // namespace orvane_data_processing::platform
