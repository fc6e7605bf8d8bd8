/*
 * Speaks the deployment service's HTTP protocol. Each public DeployApi method builds a path and
 * body and hands them to the private call. call adds Accept and bearer headers and sends the
 * request with either the management or the prediction options. It then reduces the answer to its
 * data field, or raises an exception. A prediction on a local file goes through
 * multipart_file_body, which reads the whole file into memory as one form-data part.
 */
#include "platform/sdk/deploy_api.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "platform/backend_helpers.hpp"
#include "platform/rpc_client.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::sdk {
namespace {

constexpr const char* kJson = "application/json";

std::string strip_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Percent-encoding keeps a slash or space in the id inside one path segment; the tail is appended
// as given.
std::string deployment_path(const std::string& deployment_id, std::string_view tail = {}) {
  return "/deployments/" + url_encode(deployment_id) + std::string(tail);
}

std::string backend_message(const Json& response) {
  const Json* message = find_key(response, "message");
  return message != nullptr && message->is_string() ? message->get<std::string>()
                                                    : std::string("no message");
}

// A file name as a quoted multipart parameter may hold it.
std::string header_safe(std::string name) {
  for (char& c : name) {
    // Replacing quote, backslash and line breaks stops a name from closing the quoted parameter or
    // the header line early.
    if (c == '"' || c == '\\' || c == '\r' || c == '\n') c = '_';
  }
  return name;
}

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileNotFoundError(path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only badbit is tested, since reaching end of file is the normal end of this read.
  if (in.bad()) throw IoError("cannot read " + path);
  return bytes;
}

}  // namespace

std::string multipart_file_body(const std::string& name, const std::string& path,
                                std::string& content_type) {
  const std::string bytes = read_whole_file(path);
  // The file's bytes are copied without being scanned, so only the random boundary keeps them from
  // matching the delimiter.
  const std::string boundary = "orvane-" + random_hex(32);
  content_type = "multipart/form-data; boundary=" + boundary;
  std::string body;
  body.reserve(bytes.size() + 256);
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"" + header_safe(name) + "\"; filename=\"" +
          header_safe(path_basename(path)) + "\"\r\n";
  body += "Content-Type: application/octet-stream\r\n\r\n";
  body += bytes;
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}

DeployApi::DeployApi(const Session& session, const DeployOptions& options) {
  if (!session.rpc) throw ValueError("the session has no backend client");
  base_url_ =
      strip_trailing_slashes(options.base_url.empty() ? session.rpc->base_url() : options.base_url);
  session_token_ = session.rpc->access_token();
  // A model may compute in silence for most of its time: the prediction's
  // bound is on the whole call, and the stall rule must not cut it earlier.
  prediction_options_.total_timeout = options.prediction_timeout;
  // Lifts the stall limit to at least the prediction bound: a 300 s prediction timeout raises a
  // shorter stall limit to 300 s, while a longer one is kept.
  prediction_options_.stall_timeout =
      std::max(prediction_options_.stall_timeout, options.prediction_timeout);
}

Json DeployApi::create_deployment(const Json& request) const {
  return call("POST", "/deployments", dump_json(request), {{"Content-Type", kJson}}, session_token_,
              management_options_, "deployment creation");
}

Json DeployApi::create_auth_keys(const std::string& deployment_id, int count) const {
  const Json body = {{"count", count}};
  return call("POST", deployment_path(deployment_id, "/auth-keys"), dump_json(body),
              {{"Content-Type", kJson}}, session_token_, management_options_, "auth key request");
}

void DeployApi::delete_deployment(const std::string& deployment_id) const {
  call("DELETE", deployment_path(deployment_id), {}, {}, session_token_, management_options_,
       "deployment deletion");
}

Json DeployApi::predict(const std::string& deployment_id, const std::string& key,
                        const PredictionInput& input) const {
  std::string body;
  std::string content_type = kJson;
  if (input.kind == PredictionInput::Kind::path) {
    body = multipart_file_body("file", input.value, content_type);
  } else {
    body = dump_json(Json{{"input_url", input.value}});
  }
  // An empty key falls back to the session token, so both kinds of call carry a bearer unless the
  // token is empty too.
  return call("POST", deployment_path(deployment_id, "/predict"), body,
              {{"Content-Type", content_type}}, key.empty() ? session_token_ : key,
              prediction_options_, "prediction");
}

Json DeployApi::call(std::string_view method, const std::string& path, const std::string& body,
                     HttpHeaders headers, const std::string& bearer, const HttpOptions& options,
                     std::string_view what) const {
  headers["Accept"] = kJson;
  if (!bearer.empty()) headers["Authorization"] = "Bearer " + bearer;
  const HttpResponse response = http_request(method, base_url_ + path, body, headers, options);
  Json answer = to_backend_response(response);
  // The service's own texts may quote the input address: keep signatures out.
  std::string message = redact_urls_in_text(backend_message(answer));
  // rfind at position 0 tests for an "HTTP " prefix, which to_backend_response already puts on
  // non-JSON answers, so the status is not written twice. For example, a 404 with the JSON message
  // "not found" becomes "HTTP 404: not found".
  if (!response.ok() && message.rfind("HTTP ", 0) != 0) {
    message = "HTTP " + std::to_string(response.status) + ": " + message;
  }
  const std::string failure = std::string(what) + " failed: " + message;
  // A response that is not ok raises HttpError before success is looked at, even if its body says
  // success true. Only ok answers are then checked for success and for data.
  if (!response.ok()) throw HttpError(response.status, failure);
  const Json* success = find_key(answer, "success");
  if (success == nullptr || !is_truthy(*success)) throw Error(failure);
  if (find_key(answer, "data") == nullptr) throw KeyError("data");
  // Moves data out of the local answer, which is discarded right after.
  return std::move(answer["data"]);
}

}  // namespace orvane_data_processing::platform::sdk
