/*
 * Small helpers for reading the backend's answers. encoded_id turns a JSON id into text that is
 * fit for a path. require_success turns a falsy `success` into BackendRequestFailed carrying the
 * backend's message. required_member turns a missing key into KeyError.
 */
#include "intake_helpers/upload/backend_answers.hpp"

#include "core/http_client.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {

std::string encoded_id(const Json& id) {
  if (id.is_string()) return odp::url_encode(id.get_ref<const std::string&>());
  // An integer id is dumped as its decimal digits, which need no percent-encoding.
  if (id.is_number_integer()) return id.dump();
  throw odp::TypeError("an id must be a string or an integer, not " + odp::to_repr(id));
}

void require_success(const Json& response, std::string_view what) {
  const Json* success = odp::find_key(response, "success");
  if (success != nullptr && is_truthy(*success)) return;
  const Json* message = odp::find_key(response, "message");
  // A missing or null message still gives a readable error, e.g. "upload failed: no message"; any
  // other value is shown through to_text.
  const std::string text =
      message == nullptr || message->is_null() ? std::string("no message") : odp::to_text(*message);
  throw BackendRequestFailed(std::string(what) + " failed: " + text);
}

const Json& required_member(const Json& object, std::string_view key) {
  const Json* value = odp::find_key(object, key);
  if (value == nullptr) throw odp::KeyError(key);
  return *value;
}

}  // namespace orvane_data_processing::intake_helpers
