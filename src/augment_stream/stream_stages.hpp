#pragma once
// The six stages of the streaming augmentation pipeline, in order:
//   "Fetch Dataset Items"  chooses the steps for the drawn source (the
//                          probability manager)
//   "Download Images"      fetches and decodes the source (cached per id)
//                          and asks for one upload address
//   "Fetch Upload URLs"    takes one address of the run from the pool
//   "Apply Augmentations"  applies the steps to a copy, makes the new item
//                          and reserves its place against the target
//   "Upload and Publish"   uploads the JPEG and publishes the new item; its
//                          delivery confirms the place, a failure frees it
//   "Completion Monitor"   logs progress and, at the target, the statistics
// Each takes one item and returns it (the augmentation stage: the new item)
// for the next queue, or nullopt to drop it; none throws. Every draw ends
// exactly once in the run control (dropped, published or given up).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "augment_stream/image_data_item.hpp"
#include "augment_stream/pipeline_config.hpp"
#include "augment_stream/probability_manager.hpp"
#include "augment_stream/run_control.hpp"
#include "augment_stream/source_image_cache.hpp"
#include "augment_stream/stream_settings.hpp"
#include "augment_stream/upload_url_manager.hpp"
#include "core/http_client.hpp"
#include "core/json.hpp"
#include "core/kafka/kafka_settings.hpp"

namespace orvane_data_processing::kafka {
class KafkaProducer;
}

namespace orvane_data_processing::augment_stream {

// What every stage of one run reads or counts with.
struct StageContext {
  const DynamicPipelineConfig& config;
  DynamicProbabilityDistributionManager& manager;
  StreamRunControl& control;
};

// The stages' GETs and PUTs: 30 s to connect, no redirects for uploads.
HttpOptions stage_http_options();

// How long the address stage waits for an address.
inline constexpr std::int64_t kUploadUrlTimeoutSeconds = 10000;

std::optional<ImageDataItem> fetch_dataset_items_stage(ImageDataItem item, const StageContext& run);
std::optional<ImageDataItem> download_images_stage(ImageDataItem item,
                                                   UploadURLManager& upload_url_manager,
                                                   SourceImageCache& sources,
                                                   const StageContext& run);
std::optional<ImageDataItem> fetch_upload_urls_stage(ImageDataItem item,
                                                     UploadURLManager& upload_url_manager,
                                                     const StageContext& run);
std::optional<ImageDataItem> apply_augmentations_stage(ImageDataItem item, const StageContext& run);

// The producer of new items and their topic. Sends are not awaited; each
// delivery's outcome is handed to the sender's callback (on the producer's
// thread), and what is still undelivered can be named by item id.
class NewItemPublisher {
 public:
  using Outcome = std::function<void(bool delivered, const std::string& why)>;

  NewItemPublisher(const kafka::KafkaClientConfig& client, std::string topic,
                   StorageDomains domains);
  ~NewItemPublisher();
  NewItemPublisher(const NewItemPublisher&) = delete;
  NewItemPublisher& operator=(const NewItemPublisher&) = delete;

  const std::string& topic() const noexcept { return topic_; }
  const StorageDomains& domains() const noexcept { return domains_; }

  // Throws KafkaError when the producer does not take the record.
  void publish(const std::string& item_id, const Json& record, Outcome on_outcome);
  // Waits up to `wait` for every delivery; the ids of the items still not
  // delivered.
  std::vector<std::string> flush(std::chrono::milliseconds wait);

 private:
  const std::string topic_;
  const StorageDomains domains_;
  std::mutex mutex_;  // guards the two below
  std::map<std::uint64_t, std::string> undelivered_;
  std::uint64_t next_ticket_ = 0;
  // Last: destroying it fails what is undelivered through the callbacks,
  // which use the members above.
  std::unique_ptr<kafka::KafkaProducer> producer_;
};

std::optional<ImageDataItem> upload_and_publish_stage(ImageDataItem item,
                                                      NewItemPublisher& publisher,
                                                      const StageContext& run);

// Never drops an item.
std::optional<ImageDataItem> completion_monitor_stage(ImageDataItem item, const StageContext& run);

}  // namespace orvane_data_processing::augment_stream
