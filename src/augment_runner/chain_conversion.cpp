/*
 * Converts the action's augmentation_dict into the chain records run_chain consumes, and supplies
 * a fixed Kafka configuration. Each entry of "augChains" becomes one record whose pool holds one
 * single-key object per operation. The id and dataset id come from the top-level dict and repeat
 * in every record. Wrong kinds raise TypeError and a missing operation Name raises KeyError, so
 * one bad chain stops the whole conversion.
 */
#include "augment_runner/chain_conversion.hpp"

#include <string>
#include <string_view>

#include "augment_stream/stream_settings.hpp"
#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_runner {
namespace {

// Ten characters; together with the two of the suffix, a wrapped id with its own quotes is at
// least 12 characters long.
constexpr std::string_view kIdPrefix = "ObjectID(\"";
constexpr std::string_view kIdSuffix = "\")";

// The value under `key`, or `fallback` when absent.
Json value_or(const Json& record, const char* key, Json fallback) {
  // Unlike list_or_empty, this requires the record itself to be an object, so a non-dict input or
  // chain is refused even when the key is absent.
  odp::require_type(record.is_object(), "augmentation record", "a dict");
  const Json* value = odp::find_key(record, key);
  return value != nullptr ? *value : fallback;
}

const Json& list_or_empty(const Json& record, const char* key, const Json& empty) {
  const Json* value = odp::find_key(record, key);
  // Returns the caller's static empty list by reference, so an absent list needs no copy; a
  // present non-list raises TypeError.
  if (value == nullptr) return empty;
  odp::require_type(value->is_array(), key, "a list");
  return *value;
}

}  // namespace

Json clean_augmentation_id(const Json& aug_id) {
  if (!aug_id.is_string()) return aug_id;
  const std::string& text = aug_id.get_ref<const std::string&>();
  // Prefix and suffix may share the closing quote: ObjectID(") gives "".
  if (text.size() >= kIdPrefix.size() + 1 && text.starts_with(kIdPrefix) &&
      text.ends_with(kIdSuffix)) {
    // For ObjectID("abc"), 15 characters long, this is 15 - 10 - 2 = 3, and substr(10, 3) gives
    // "abc".
    const std::size_t length = text.size() - kIdPrefix.size() - kIdSuffix.size();
    return text.size() < kIdPrefix.size() + kIdSuffix.size()
               ? Json("")
               : Json(text.substr(kIdPrefix.size(), length));
  }
  return aug_id;
}

Json map_operation_to_pool_format(const Json& operation) {
  odp::require_type(operation.is_object(), "operation", "a dict");
  const Json* name = odp::find_key(operation, "Name");
  if (name == nullptr) throw odp::KeyError("Name");
  odp::require_type(name->is_string(), "Name", "a str");
  Json entry = Json::object();
  // {"Name": "blur", "Params": {...}} becomes {"blur": {...}}; Params is taken as given, of any
  // kind, and defaults to an empty object.
  entry[name->get<std::string>()] = value_or(operation, "Params", Json::object());
  return entry;
}

Json transform_augmentation_data(const Json& input_dict) {
  static const Json kEmpty = Json::array();
  odp::require_type(input_dict.is_object(), "augmentation_dict", "a dict");
  Json chains = Json::array();
  // An absent augChains gives no chains, which start_processing reports as a failure.
  for (const Json& chain : list_or_empty(input_dict, "augChains", kEmpty)) {
    odp::require_type(chain.is_object(), "augmentation chain", "a dict");
    Json pool = Json::array();
    for (const Json& operation : list_or_empty(chain, "Operations", kEmpty)) {
      pool.push_back(map_operation_to_pool_format(operation));
    }
    Json record = Json::object();
    // A chain with three operations and NumImagesToGenerate 10 gives TotalNewImages 10, a minimum
    // of 1 and a maximum of 3 augmentations per image; an empty pool gives a maximum of 0.
    record["TotalNewImages"] = value_or(chain, "NumImagesToGenerate", 0);
    record["augmentationId"] =
        clean_augmentation_id(value_or(input_dict, "augmentationID", "unknown"));
    record["dataset_id"] = value_or(input_dict, "dataset_id", "");
    record["minAugmentationsPerImage"] = 1;
    record["maxAugmentationsPerImage"] = pool.size();
    record["augmentationPool"] = std::move(pool);
    chains.push_back(std::move(record));
  }
  return chains;
}

Json create_kafka_config() {
  Json config = Json::object();
  // Only the brokers vary, read from augment_stream's settings; the topics, groups and page size
  // are fixed.
  config["bootstrap_servers"] = augment_stream::get_kafka_brokers();
  config["Kafka_ip"] = "";
  config["Kafka_port"] = "";
  config["dataset_request_topic"] = "augmentation_dataset_item_request";
  config["dataset_response_topic"] = "augmentation_dataset_item_response";
  config["upload_url_request_topic"] = "augmentation_PreSignedURL_request";
  config["upload_url_response_topic"] = "augmentation_PreSignedURL_response";
  config["new_items_topic"] = "update_augmented_dataset_items";
  config["consumer_group"] = "augmentation_pipeline_consumer";
  config["upload_url_consumer_group"] = "upload_url_consumer";
  config["page_size"] = 5;
  return config;
}

}  // namespace orvane_data_processing::augment_runner
