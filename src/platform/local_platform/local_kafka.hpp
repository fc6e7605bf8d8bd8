#pragma once
// The local platform's Kafka (`orvane-local-platform --kafka-mock`): a mock
// cluster inside the platform's process holding the topics of the streaming
// and the reduced augmentation (one partition each), and the platform's side
// of the streaming exchange:
//   page responder     "augmentation_dataset_item_request" answered on
//                      "augmentation_dataset_item_response" with
//                      {"augmentation_id" (echoed), "page", "items", "total"}:
//                      the page's slice of datasets/<dataset_id>/<version>/
//                      items.json and the item count;
//   address responder  "augmentation_PreSignedURL_request" answered on
//                      "augmentation_PreSignedURL_response" with
//                      {"augmentation_id" (echoed), "uploadPath"}: the signed
//                      object URL of augmented/<n>.jpg, n = 1, 2, ...;
//   recorder           every value of "update_augmented_dataset_items" as one
//                      line of published_items.jsonl.
// The bootstrap address goes to kafka_bootstrap.txt under the root, and an
// action document whose jobParams.kafka_config.bootstrap_servers is
// "local-kafka" (or a list holding it) is served with the address instead.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_platform/local_platform.hpp"

namespace orvane_data_processing::kafka {
class KafkaMockCluster;
}

namespace orvane_data_processing::platform {

inline constexpr std::string_view kPageRequestTopic = "augmentation_dataset_item_request";
inline constexpr std::string_view kPageResponseTopic = "augmentation_dataset_item_response";
inline constexpr std::string_view kAddressRequestTopic = "augmentation_PreSignedURL_request";
inline constexpr std::string_view kAddressResponseTopic = "augmentation_PreSignedURL_response";
inline constexpr std::string_view kNewItemsTopic = "update_augmented_dataset_items";
inline constexpr std::string_view kLiteItemsTopic = "augment_lite_items";
inline constexpr std::string_view kLiteResultsTopic = "augment_lite_results";
// The broker name that action documents use for this cluster.
inline constexpr std::string_view kLocalKafkaName = "local-kafka";

// How the address responder treats one request (scripted for tests).
enum class AddressAnswer {
  normal,
  lost,     // no answer at all
  foreign,  // first an answer for another augmentation (an address under
            // foreign/), then the right one
};

class LocalKafka {
 public:
  // Starts the cluster and the responders for `platform`, which must outlive
  // this object. Throws KafkaError when the cluster cannot start.
  explicit LocalKafka(LocalPlatform& platform);
  ~LocalKafka();  // stops the responders, then the cluster
  LocalKafka(const LocalKafka&) = delete;
  LocalKafka& operator=(const LocalKafka&) = delete;

  const std::string& bootstrap() const;
  kafka::KafkaMockCluster& cluster();

  // The next address requests are answered as listed, one entry each, in
  // order; then normally again.
  void script_address_answers(std::vector<AddressAnswer> answers);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Replaces the broker name "local-kafka" in the action's
// jobParams.kafka_config.bootstrap_servers (text or list) by `bootstrap`.
void use_local_kafka(Json& action, const std::string& bootstrap);

}  // namespace orvane_data_processing::platform
