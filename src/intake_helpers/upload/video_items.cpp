/*
 * Sends two single backend calls of a client-side video upload through the caller's RpcClient: one
 * records where a partition's annotations were stored, the other creates a partition's blank video
 * items and returns their ids. Both put the caller's JSON values into the payload unchanged and
 * put the dataset or project id into the path through encoded_id.
 */
#include "intake_helpers/upload/video_items.hpp"

#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "intake_helpers/upload/backend_answers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {

Json update_annotation_bucket_url(platform::RpcClient& rpc, const Json& dataset_id,
                                  const Json& partition_number, const Json& annotation_bucket_url) {
  Json payload = Json::object();
  payload["partitionNumber"] = partition_number;
  payload["path"] = annotation_bucket_url;
  // The address may be a signed one: only its plain part is logged.
  const std::string shown_url = annotation_bucket_url.is_string()
                                    ? odp::redact_url(annotation_bucket_url.get<std::string>())
                                    : odp::to_text(annotation_bucket_url);
  // A non-string address is logged as its JSON text, since redact_url is only given strings.
  odp::log_debug("Updating annotation bucket URL for partition %s with URL: %s",
                 odp::to_text(partition_number), shown_url);
  return rpc.post("/v2/dataset/update_annotation_path/" + encoded_id(dataset_id), payload);
}

Json create_video_blank_dataset_items(const Json& partition_number, platform::RpcClient& rpc,
                                      const Json& dataset_id, const Json& dataset_version,
                                      const Json& num_dataset_items, const Json& project_id) {
  odp::log_info("Number of dataset items: %s", odp::to_text(num_dataset_items));
  Json payload = Json::object();
  payload["datasetId"] = dataset_id;
  payload["itemsCount"] = num_dataset_items;
  payload["partitionNumber"] = partition_number;
  payload["version"] = dataset_version;
  odp::log_info("Creating blank dataset items with payload: %s", odp::to_text(payload));
  const Json response = rpc.post(
      "/v2/dataset/add_blank_video_dataset_items?projectId=" + encoded_id(project_id), payload);
  const Json* success = odp::find_key(response, "success");
  // A falsy answer, a missing `success` or a falsy `success` each count as a refusal; the error
  // line is logged first and require_success then decides what to raise.
  if (!is_truthy(response) || success == nullptr || !is_truthy(*success)) {
    odp::log_error("Failed to create blank dataset items or missing datasetItemIds.");
    require_success(response, "Creating blank dataset items");
  }
  // `ids` refers into `response`; returning it as a Json value copies it out before `response`
  // goes away.
  const Json& ids = required_member(response, "data");
  odp::log_info("Received dataset item IDs: %s", odp::to_text(ids));
  return ids;
}

}  // namespace orvane_data_processing::intake_helpers
