/*
 * Backend queries of the SDK, sent through the session's RpcClient. One is a URL size query that
 * reports refusal in its result rather than by throwing. The other is a Dataset whose record is
 * fetched again on each call, with nothing cached.
 */
#include "platform/sdk/sdk.hpp"

#include <utility>

#include "core/http_client.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::sdk {

DatasetSizeAnswer get_dataset_size_in_mb_from_url(const Session& session,
                                                  const std::string& source_url,
                                                  const std::string& project_id) {
  const Json response = session.rpc->get("/v2/dataset/url-size?url=" + url_encode(source_url) +
                                         "&projectId=" + url_encode(project_id));
  const Json* message = find_key(response, "message");
  DatasetSizeAnswer answer;
  answer.message = message != nullptr && message->is_string() ? message->get<std::string>() : "";
  const Json* data = find_key(response, "data");
  const Json* size = data != nullptr ? find_key(*data, "sizeMB") : nullptr;
  // Failure when success is missing or false, or when data.sizeMB is absent or not a number. The
  // backend's message is kept, and a fixed text is used only when it gave none.
  if (!is_truthy(response.value("success", Json(false))) || size == nullptr || !size->is_number()) {
    answer.error = true;
    if (answer.message.empty()) answer.message = "no size in the answer";
    return answer;
  }
  answer.size_mb = *size;
  return answer;
}

Dataset::Dataset(Session session, std::string dataset_id)
    : session_(std::move(session)), dataset_id_(std::move(dataset_id)) {}

Json Dataset::details() const {
  return require_backend_data(session_.rpc->get("/v2/dataset/" + url_encode(dataset_id_)),
                              "dataset request");
}

std::string Dataset::import_action_id() const {
  const Json record = details();
  const Json* id = find_key(record, "importActionId");
  // A missing or non-string importActionId yields an empty string rather than an error.
  return id != nullptr && id->is_string() ? id->get<std::string>() : std::string();
}

}  // namespace orvane_data_processing::platform::sdk
