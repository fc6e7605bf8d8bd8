/*
 * Fetches an action's document and sends its status updates, and renders JSON for log lines with
 * URLs redacted and secret-named values masked. JobAction keeps the fetched document and its
 * action type. update_status writes any additions into that stored jobParams, so they stay there
 * and go out with every later update that sends jobParams.
 */
#include "platform/action_status.hpp"

#include <cctype>
#include <exception>
#include <utility>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform {
namespace {

// Matches as a substring after ASCII lower-casing, so "dbPassword", "AUTH_TOKEN" and "apiKeyId"
// all count.
bool names_secret(std::string key) {
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"password", "secret", "token", "credential", "private_key", "api_key",
                           "apikey", "access_key", "ssl_key"}) {
    if (key.find(word) != std::string::npos) return true;
  }
  return false;
}

// Works on a copy. A secret-named key's value becomes "***" whatever its type, so a nested object
// is hidden whole; only null is kept as it is. All other values are masked recursively through
// arrays and objects.
Json masked(const Json& value) {
  if (value.is_array()) {
    Json copy = Json::array();
    for (const Json& element : value) copy.push_back(masked(element));
    return copy;
  }
  if (!value.is_object()) return value;
  Json copy = Json::object();
  for (const auto& [key, element] : value.items()) {
    copy[key] = names_secret(key) && !element.is_null() ? Json("***") : masked(element);
  }
  return copy;
}

}  // namespace

Json fetch_action_document(RpcClient& rpc, const std::string& action_record_id) {
  // A "/", "?" or ".." in the id must not reach another backend path.
  const Json response = rpc.get("/v1/project/action/" + url_encode(action_record_id) + "/details");
  // A refused, missing or unreadable answer (a 404, a body that is no JSON)
  // says what it was, not which key it lacked.
  Json document = require_backend_data(response, "action details request");
  require_type(document.is_object(), "action details", "an object");
  return document;
}

JobAction::JobAction(std::shared_ptr<RpcClient> rpc, std::string action_record_id,
                     ActionKey action_key)
    : rpc_(std::move(rpc)), record_id_(std::move(action_record_id)) {
  document_ = fetch_action_document(*rpc_, record_id_);
  if (action_key == ActionKey::required) {
    action_type_ = require_key(document_, "action");
  } else if (const Json* action = find_key(document_, "action")) {
    action_type_ = *action;
  }
}

Json& JobAction::job_params() {
  // Checks first because indexing a missing key with operator[] would add the key instead of
  // raising.
  if (find_key(document_, "jobParams") == nullptr) throw KeyError("jobParams");
  return document_["jobParams"];
}

const Json& JobAction::job_params() const {
  return require_key(document_, "jobParams");
}

void JobAction::update_status(std::string_view step_code, std::string_view status,
                              std::string_view status_description,
                              const Json& job_param_additions) noexcept {
  try {
    log_info("%s", status_description);
    Json update = Json::object();
    update["_id"] = record_id_;
    update["action"] = action_type_;
    // Read at every update, so a document without serviceName makes every update fail, and each
    // failure is only logged.
    update["serviceName"] = require_key(document_, "serviceName");
    update["stepCode"] = step_code;
    update["status"] = status;
    update["statusDescription"] = status_description;
    // Additions go into document_ itself, so they stay there even when the PUT below fails.
    if (job_param_additions.is_object() && !job_param_additions.empty()) {
      Json& params = job_params();
      for (const auto& [key, value] : job_param_additions.items()) params[key] = value;
      update["jobParams"] = params;
    }
    rpc_->put("/v1/actions", update);
  } catch (const std::exception& error) {
    log_error("Exception in update_status: %s", redact_urls_in_text(error.what()));
  } catch (...) {
    log_error("Exception in update_status: %s", "unknown error");
  }
}

std::string redacted_text(const Json& value) {
  return redact_urls_in_text(to_text(value));
}

// Masking runs before redaction, so secret values are already replaced when URLs are stripped from
// the text.
std::string masked_text(const Json& value) {
  return redacted_text(masked(value));
}

}  // namespace orvane_data_processing::platform
