#pragma once
// What every job of the service does with its platform action: fetch the
// action document, then report progress as status updates (PUT /v1/actions).
//
// A status update carries, in this order: `_id` (the action record id),
// `action` (the document's `action`), `serviceName` (read from the document
// at every update), `stepCode`, `status`, `statusDescription`, and last, only
// when the job sends its parameters, `jobParams` (the document's whole
// parameter map). Sending one never fails the job: any failure is logged as
// "Exception in update_status: <text>" and swallowed.

#include <memory>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::platform {

// GET "/v1/project/action/" + id + "/details" (the id percent-encoded, so it
// stays one path segment); returns the answer's `data`. Raises what the
// backend client raises, and ValueError ("action details request failed:
// <message>") for a refused answer or one without an object in `data`.
Json fetch_action_document(RpcClient& rpc, const std::string& action_record_id);

// Whether an action document must name its action. With `optional`, a
// document without `action` is served and its updates carry `action` null.
enum class ActionKey { required, optional };

// The action a job serves: its record id, its document and the status
// updates it sends. Not thread-safe: a job reports from its own thread.
class JobAction {
 public:
  // Fetches the document; raises as fetch_action_document does, and
  // KeyError('action') when the document names no action that is required.
  JobAction(std::shared_ptr<RpcClient> rpc, std::string action_record_id,
            ActionKey action_key = ActionKey::required);

  const std::string& record_id() const noexcept { return record_id_; }
  const Json& document() const noexcept { return document_; }
  const Json& action_type() const noexcept { return action_type_; }

  // The document's `jobParams` (KeyError when absent): the very map the
  // updates send, so what a job writes there travels with its next update.
  Json& job_params();
  const Json& job_params() const;

  // Logs `status_description` at info level and sends one update. Each key of
  // `job_param_additions` (an object; null or {} for none) is first written
  // into `jobParams`, which is then sent whole; without additions no
  // `jobParams` is sent. Never throws.
  void update_status(std::string_view step_code, std::string_view status,
                     std::string_view status_description,
                     const Json& job_param_additions = nullptr) noexcept;

 private:
  std::shared_ptr<RpcClient> rpc_;
  std::string record_id_;
  Json document_;
  Json action_type_;
};

// The action document as a log line may show it: every URL inside it without
// its query or user-info (documents carry signed addresses).
std::string redacted_text(const Json& value);

// redacted_text, and the values of keys that name secrets (passwords,
// tokens, keys, credentials, at any depth) shown as "***": job parameters
// and item dumps as a log line may show them.
std::string masked_text(const Json& value);

}  // namespace orvane_data_processing::platform
