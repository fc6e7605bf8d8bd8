// "Upload and Publish": the new picture stored at its pre-signed address and
// the new item published; the delivery report confirms its place against
// the target, every failure frees the place for another draw.

#include <future>

#include "augment_stream/object_key.hpp"
#include "augment_stream/stream_stages.hpp"
#include "augment_support/image_transfer.hpp"
#include "core/errors.hpp"
#include "core/kafka/kafka_producer.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {
namespace {

// Used in an integer division below, so fileSize is whole mebibytes rounded down.
constexpr std::size_t kBytesPerMiB = 1024 * 1024;
// How long the stage waits for the delivery report before letting the item go on anyway.
constexpr std::chrono::seconds kDeliveryWait{10};

// Only these three HTTP statuses count as stored; any other, redirects included, fails the item.
bool is_stored(long status) {
  return status == 200 || status == 201 || status == 204;
}

// The source version's entries renamed to the target version, in order.
Json target_version_info(const Json& record, const DynamicPipelineConfig& config) {
  // A record with no versionInfo, or one that is not a list, fails the whole item; entries with no
  // version, or with another version, are left out.
  const auto list = record.find("versionInfo");
  if (list == record.end()) throw KeyError("versionInfo");
  if (!list->is_array()) throw TypeError("versionInfo must be a list");
  Json renamed = Json::array();
  for (const Json& entry : *list) {
    if (!entry.is_object()) throw TypeError("a versionInfo entry must be an object");
    const Json* version = find_key(entry, "version");
    if (version == nullptr || *version != config.source_version) continue;
    Json copy = entry;
    copy["version"] = config.target_version;
    renamed.push_back(std::move(copy));
  }
  return renamed;
}

// The failed item still leaves the stage, carrying the reason in its record.
void mark_failed(Json& record, const std::string& why) {
  record["Status"] = "failed";
  record["UploadError"] = why;
}

}  // namespace

NewItemPublisher::NewItemPublisher(const kafka::KafkaClientConfig& client, std::string topic,
                                   StorageDomains domains)
    : topic_(std::move(topic)), domains_(std::move(domains)) {
  kafka::ProducerOptions options;
  options.client = client;
  options.client_id = "augmentation-new-items";
  options.topics = {topic_};
  producer_ = std::make_unique<kafka::KafkaProducer>(options);
}

NewItemPublisher::~NewItemPublisher() = default;

// The ticket is registered before sending so flush can name this item while its report is
// outstanding; a send that throws removes it again and rethrows.
void NewItemPublisher::publish(const std::string& item_id, const Json& record, Outcome on_outcome) {
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex_);
    ticket = next_ticket_++;
    undelivered_.emplace(ticket, item_id);
  }
  try {
    producer_->send(topic_, record,
                    [this, ticket, on_outcome = std::move(on_outcome)](const kafka::Delivery& d) {
                      {
                        std::lock_guard lock(mutex_);
                        undelivered_.erase(ticket);
                      }
                      // A failed delivery hands on the error's text; a successful one hands on an
                      // empty reason.
                      on_outcome(d.ok(), d.ok() ? std::string() : std::string(d.error->what()));
                    });
  } catch (...) {
    std::lock_guard lock(mutex_);
    undelivered_.erase(ticket);
    throw;
  }
}

// Returns the ids that still have no delivery report after the producer's flush has waited up to
// `wait`.
std::vector<std::string> NewItemPublisher::flush(std::chrono::milliseconds wait) {
  producer_->flush(wait);
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const auto& [ticket, id] : undelivered_) ids.push_back(id);
  return ids;
}

std::optional<ImageDataItem> upload_and_publish_stage(ImageDataItem item,
                                                      NewItemPublisher& publisher,
                                                      const StageContext& run) {
  // The item holds a place against the target: from here on it is either
  // published or its place is given back.
  bool settled = false;
  // Ends the draw at most once, freeing its reserved place, and only until the delivery callback
  // has taken that duty over.
  const auto give_back = [&] {
    if (!settled) run.control.image_not_published();
    settled = true;
  };
  try {
    log_debug("Uploading augmented image for item %s", item.id());
    if (item.augmented_image.empty()) {
      log_error("No augmented image found for dataset item %s", item.id());
      give_back();
      return std::nullopt;
    }
    Json& record = item.get_json_data();
    const std::string jpeg = augment_support::encode_jpeg(item.augmented_image);
    // From here on only the encoded bytes are needed, so the pixels are let go early.
    item.augmented_image.release();
    const std::string address = item.upload_url.value_or("");
    // Checked before any byte goes out: the address must name one of the
    // storage endpoints.
    const std::string object_key =
        get_object_key_from_url(augment_support::without_query(address), publisher.domains());
    // Read before the upload, so a record with a bad versionInfo fails without storing a picture.
    Json version_info = target_version_info(record, run.config);

    const long status = augment_support::upload_jpeg(address, jpeg, stage_http_options());
    if (!is_stored(status)) {
      log_error("Failed to upload image for item %s. Status: %d", item.id(), status);
      mark_failed(record, "HTTP " + std::to_string(status));
      give_back();
      return item;
    }
    log_debug("Uploaded augmented image for item %s", item.id());

    record["fileLocation"] = object_key;
    // For example, 3,500,000 bytes give 3, and anything under 1,048,576 bytes gives 0.
    record["fileSize"] = static_cast<std::int64_t>(jpeg.size() / kBytesPerMiB);
    record["Status"] = "completed";
    record["_id"] = "";
    record["augmentationApplied"] = item.applied_augmentations;
    record["versionInfo"] = std::move(version_info);
    record["_idAugmentedFrom"] = item.id();
    record["_idAugmentation"] = run.config.augmentation_id;

    StreamRunControl& control = run.control;
    // Shared with the callback, so the promise stays alive if the report comes after this stage
    // has stopped waiting.
    auto counted = std::make_shared<std::promise<void>>();
    std::future<void> outcome = counted->get_future();
    publisher.publish(item.id(), record,
                      [&control, counted, id = item.id()](bool delivered, const std::string& why) {
                        if (delivered) {
                          control.image_published();
                        } else {
                          log_error("Failed to publish the new item of %s: %s", id, why);
                          control.image_not_published();
                        }
                        counted->set_value();
                      });
    // From here the callback ends the draw, whether delivery succeeds or fails; if publish throws
    // above, give_back still does it.
    settled = true;
    log_debug("Published new dataset item to topic %s", publisher.topic());
    // The monitor reports progress as the item arrives there, so the item
    // goes on once its delivery is counted (the count itself never waits
    // for this).
    if (outcome.wait_for(kDeliveryWait) != std::future_status::ready) {
      // A late report still counts the image or frees its place when it comes; only this item's
      // passage through the stages stops waiting for it.
      log_warning("The new item of %s is not delivered after %d seconds; it is counted once it is",
                  item.id(), kDeliveryWait.count());
    }
    return item;
  } catch (const std::exception& error) {
    // Any exception, including those from the address check and from versionInfo, marks the item
    // failed, with addresses hidden in the message, and frees its place.
    const std::string why = redact_urls_in_text(error.what());
    log_error("Error in upload and publish stage: %s", why);
    mark_failed(item.get_json_data(), why);
    give_back();
    return item;
  }
}

}  // namespace orvane_data_processing::augment_stream
