/*
 * Sends backend requests and normalises their answers. get, post and put all go through call,
 * which builds the headers and URL, serialises any payload and passes the request to http_request.
 * to_backend_response then turns whatever came back into a BackendResponse object. The base URL,
 * token and options are fixed at construction and only read afterwards.
 */
#include "platform/rpc_client.hpp"

#include <fmt/format.h>

#include <utility>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform {
namespace {

constexpr std::size_t kMessageExcerpt = 200;

std::string strip_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string path_without_query(const std::string& path) {
  return path.substr(0, path.find('?'));
}

Json failure_response(std::string message) {
  Json response = Json::object();
  response["success"] = false;
  response["data"] = nullptr;
  response["message"] = std::move(message);
  return response;
}

}  // namespace

RpcClient::RpcClient(std::string base_url, std::string access_token, HttpOptions options)
    : base_url_(strip_trailing_slashes(std::move(base_url))),
      access_token_(std::move(access_token)),
      options_(options) {}

RpcClient::~RpcClient() = default;

Json RpcClient::get(const std::string& path) {
  return call("GET", path, nullptr, {});
}

Json RpcClient::post(const std::string& path, const Json& payload, const HttpHeaders& headers) {
  return call("POST", path, &payload, headers);
}

Json RpcClient::put(const std::string& path, const Json& payload) {
  return call("PUT", path, &payload, {});
}

Json RpcClient::call(const char* method, const std::string& path, const Json* payload,
                     const HttpHeaders& extra_headers) {
  // Extra headers are applied last, so a caller's header replaces a default of the same name,
  // Authorization included.
  HttpHeaders headers{{"Accept", "application/json"}};
  if (payload != nullptr) headers["Content-Type"] = "application/json";
  if (!access_token_.empty()) headers["Authorization"] = "Bearer " + access_token_;
  for (const auto& [name, value] : extra_headers) headers[name] = value;

  const std::string url = base_url_ + (path.empty() || path.front() != '/' ? "/" : "") + path;
  const std::string body = payload != nullptr ? dump_json(*payload) : std::string();
  log_debug("Backend %s %s", method, path_without_query(path));
  return to_backend_response(http_request(method, url, body, headers, options_));
}

Json to_backend_response(const HttpResponse& response) {
  try {
    Json parsed = parse_json(response.body);
    // A body that parses to an array or scalar falls through to the failure answer, as text whose
    // parse raises Error does.
    if (parsed.is_object()) return parsed;
  } catch (const Error&) {
    // Not JSON: described below.
  }
  // Keeps at most 200 characters of the raw body and turns line breaks into spaces so the message
  // stays on one line.
  std::string excerpt = response.body.substr(0, kMessageExcerpt);
  for (char& c : excerpt) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  if (excerpt.empty()) excerpt = "answer is not a JSON object";
  return failure_response(
      fmt::format("HTTP {}: {}", response.status, redact_urls_in_text(excerpt)));
}

}  // namespace orvane_data_processing::platform
