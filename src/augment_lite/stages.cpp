/*
 * Implements the four worker loops. Fetch passes items straight through, while download, augment
 * and upload each run one per-item function inside work_on_items. That loop skips items already
 * failed, turns an exception into a failed item with a logged, URL-redacted text, frees pixel data
 * and forwards every item. Items carry state between stages: download sets the picture, augment
 * reads it and sets the augmented picture and record fields, and upload reads the augmented
 * picture. Augmentation releases the original picture and upload releases both, so pixels live
 * only as long as a later stage needs them.
 */
#include "augment_lite/stages.hpp"

#include <chrono>
#include <opencv2/core.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "augment_lite/strategy_factory.hpp"
#include "augment_support/image_transfer.hpp"
#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_lite {
namespace {

// A transfer that moves nothing for this long fails (a read time-out).
constexpr std::chrono::seconds kStallTimeout{30};

// An error's text as it may be logged and published.
std::string error_text(const std::exception& error) {
  // Every error text that leaves a stage passes through here, so a signed URL in an exception
  // message reaches neither the log nor the item's failure text.
  return redact_urls_in_text(error.what());
}

// Takes every item until the pull queue is closed and drained and puts it
// on: `work` runs on the items not failed yet, and an error it raises fails
// the item with `failure_line` logged. `release` then drops the pixels no
// later stage needs.
template <typename Work>
void work_on_items(LiteQueue& pull, LiteQueue& push, std::string_view failure_line, Work work,
                   void (DatasetItem::*release)() = nullptr) {
  // take() yields empty only once the queue is closed and drained, which ends the worker; each
  // item taken is put on the push queue exactly once below, whether it succeeded or failed.
  while (auto item = pull.take()) {
    // A failed item is not worked on again but is still forwarded, so later stages and the
    // publisher still see it.
    if (!item->failed()) {
      try {
        work(*item);
      } catch (const std::exception& error) {
        const std::string text = error_text(error);
        log_error(failure_line, text);
        item->mark_failed(text);
      }
    }
    // Runs for failed and successful items alike, so no item carries pixels past the stage that
    // last needs them.
    if (release != nullptr) ((*item).*release)();
    push.put(std::move(*item));
  }
}

const std::string& require_url(const Json& url, const char* what) {
  // A null, non-text or empty URL raises ValueError, which work_on_items turns into a failed item.
  if (!url.is_string() || url.get_ref<const std::string&>().empty()) {
    throw ValueError(std::string("the item has no ") + what);
  }
  return url.get_ref<const std::string&>();
}

void download_image(DatasetItem& item) {
  augment_support::ImageDownloadLimits limits;
  limits.http.stall_timeout = kStallTimeout;
  cv::Mat image =
      augment_support::download_rgb_image(require_url(item.download_url(), "download URL"), limits);
  // An empty Mat means the body arrived but could not be decoded; this fails the item without an
  // exception, and the stage goes on with the next item.
  if (image.empty()) {
    log_error("Failed to decode image for item %s", item.id_text());
    item.mark_failed("Failed to decode image for item " + item.id_text());
    return;
  }
  log_debug("Downloaded image for item %s, size: %dx%d", item.id_text(), image.cols, image.rows);
  item.set_image(std::move(image));
}

// The current picture and boxes of an item while its steps run.
struct Augmented {
  cv::Mat image;
  Json bboxes;
  Json applied = Json::array();
};

// Applies one step; a step that fails leaves `current` as it was.
void apply_step(const DatasetItem& item, const Json& entry, Augmented& current) {
  // Read before the try so the error line can name the step even when building it fails; a
  // non-object entry gives a null name, is rejected by create_strategy, then logged and skipped.
  const Json name = entry.is_object() ? entry.value("aug_name", Json()) : Json();
  try {
    const auto strategy = AugmentationStrategyFactory::create_strategy(entry);
    augment_support::AugmentResult result = strategy->apply(current.image, current.bboxes, "coco");
    current.image = std::move(result.image);
    current.bboxes = std::move(result.bboxes);
    // Only steps that succeeded are listed: with three steps where the second throws,
    // "augmentations_applied" holds the first and third names.
    current.applied.push_back(name);
    log_debug("Applied %s to item %s", name, item.id_text());
  } catch (const std::exception& error) {
    log_error("Error applying augmentation %s to item %s: %s", name, item.id_text(),
              error_text(error));
  }
}

void augment_image(DatasetItem& item) {
  if (item.image() == nullptr) {
    log_error("No image found for dataset item %s", item.id_text());
    item.mark_failed("No image found for dataset item " + item.id_text());
    return;
  }
  const Json& steps = item.augmentations();
  require_type(steps.is_array(), "augmentations", "a list");
  const Json& record = item.get_json_data();
  const auto boxes = record.find("bboxes");
  // Copying a cv::Mat shares its pixels rather than duplicating them; an item without "bboxes"
  // starts from an empty list, and a present non-list value fails the item on the next line.
  Augmented current{*item.image(), boxes == record.end() ? Json::array() : *boxes};
  require_type(current.bboxes.is_array(), "bboxes", "a list");
  // Each step receives the picture and boxes left by the one before, so the order of the item's
  // list decides the result.
  for (const Json& entry : steps) apply_step(item, entry, current);

  // Dimensions are read from the final picture because a step may have changed them; both key
  // pairs carry the same two numbers.
  const int height = current.image.rows;
  const int width = current.image.cols;
  item.set_augmented_image(std::move(current.image));
  item.update_json_fields({{"bboxes", std::move(current.bboxes)},
                           {"image_height", height},
                           {"image_width", width},
                           {"height", height},
                           {"width", width},
                           {"augmentations_applied", std::move(current.applied)}});
  log_debug("Completed augmentations for item %s", item.id_text());
}

// Whole seconds, truncated toward zero, written as decimal text.
std::string seconds_since_epoch() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

void upload_image(DatasetItem& item) {
  if (item.augmented_image() == nullptr) {
    log_error("No augmented image found for dataset item %s", item.id_text());
    item.mark_failed("No augmented image found for dataset item " + item.id_text());
    return;
  }
  const std::string& url = require_url(item.upload_url(), "upload URL");
  const std::string jpeg = augment_support::encode_jpeg(*item.augmented_image());
  HttpOptions options;
  options.stall_timeout = kStallTimeout;
  const long status = augment_support::upload_jpeg(url, jpeg, options);
  // Any other status, including other 2xx codes, records a failed upload without marking the item
  // failed; an exception from encoding or the PUT does mark it failed, through work_on_items.
  if (status == 200 || status == 201 || status == 204) {
    log_debug("Uploaded augmented image for item %s to %s", item.id_text(), redact_url(url));
    item.update_json_fields(
        {{"upload_status", "completed"}, {"upload_timestamp", seconds_since_epoch()}});
  } else {
    log_error("Failed to upload image for item %s. Status: %s", item.id_text(), status);
    item.update_json_fields(
        {{"upload_status", "failed"}, {"upload_error", "HTTP " + std::to_string(status)}});
  }
}

}  // namespace

void fetch_dataset_items_stage(LiteQueue& dataset_items_queue, LiteQueue& download_queue) {
  // Does no work and no failed check: every item is forwarded unchanged until the queue closes.
  while (auto item = dataset_items_queue.take()) {
    log_debug("Processing dataset item: %s", item->id_text());
    download_queue.put(std::move(*item));
  }
}

void download_images_stage(LiteQueue& download_queue, LiteQueue& augmentation_queue) {
  work_on_items(download_queue, augmentation_queue, "Error downloading image: %s", download_image);
}

void apply_augmentations_stage(LiteQueue& augmentation_queue, LiteQueue& update_queue) {
  // Only the augmented picture goes on to the upload.
  work_on_items(augmentation_queue, update_queue, "Error in augmentation stage: %s", augment_image,
                &DatasetItem::release_image);
}

void update_and_upload_stage(LiteQueue& update_queue, LiteQueue& output_queue) {
  work_on_items(update_queue, output_queue, "Error in update and upload stage: %s", upload_image,
                &DatasetItem::release_images);
}

}  // namespace orvane_data_processing::augment_lite
