// The first three stages: choose the steps, fetch the source, take an
// upload address.

#include "augment_stream/stream_stages.hpp"
#include "augment_support/image_transfer.hpp"
#include "core/errors.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {
namespace {

// Whether the target is confirmed; logs the skip line at `level` then. The
// item's draw ends.
bool target_reached(const ImageDataItem& item, const StageContext& run,
                    spdlog::level::level_enum level) {
  // Checked at the start of each stage, so items already queued when the target is confirmed end
  // here instead of doing more work.
  if (!run.manager.is_complete()) return false;
  const std::string line =
      format_log_message("Target reached (%d/%d), skipping item %s", run.manager.total_generated(),
                         run.manager.target_images(), item.id());
  spdlog::log(level, line);
  // Ends the draw itself, so callers just return nothing.
  run.control.draw_dropped();
  return true;
}

std::string names_of(const StepSelection& steps) {
  std::string text = "[";
  for (const AugmentationStep* step : steps) {
    // More than the opening bracket means a name has already been written.
    if (text.size() > 1) text += ", ";
    text += "'" + step->name + "'";
  }
  return text + "]";
}

std::string shape_of(const cv::Mat& image) {
  return "(" + std::to_string(image.rows) + ", " + std::to_string(image.cols) + ", " +
         std::to_string(image.channels()) + ")";
}

// A failure that the next draw of the same source would meet again.
bool is_lasting(const std::exception& error) {
  if (const auto* http = dynamic_cast<const HttpError*>(&error)) {
    // A 4xx answer would come again for this source; 5xx and other HTTP statuses are not lasting.
    return http->status() >= 400 && http->status() < 500;
  }
  // Above the pixel cap, or no dataset id to ask an address for.
  return dynamic_cast<const ValueError*>(&error) != nullptr;
}

}  // namespace

// Only the connect timeout is set; the other options keep their defaults.
HttpOptions stage_http_options() {
  HttpOptions options;
  options.connect_timeout = std::chrono::seconds(30);
  return options;
}

std::optional<ImageDataItem> fetch_dataset_items_stage(ImageDataItem item,
                                                       const StageContext& run) {
  try {
    if (target_reached(item, run, spdlog::level::info)) return std::nullopt;
    log_debug("Processing dataset item %s for dynamic augmentation", item.id());
    // An empty optional ends the draw below. The absent flag given to the control also needs the
    // manager to report no unused combination.
    std::optional<StepSelection> selection = run.manager.select_augmentations_for_image(item.id());
    // Only a source with every combination had counts towards giving up.
    run.control.selection_made(item.id(),
                               !selection && !run.manager.has_unused_combination(item.id()));
    if (!selection) {
      log_debug("No valid augmentations for item %s, skipping", item.id());
      run.control.draw_dropped();
      return std::nullopt;
    }
    // The selection moves into the item, and later stages read it from there.
    item.selected_augmentations = std::move(*selection);
    log_debug("Selected augmentations for item %s: %s", item.id(),
              names_of(item.selected_augmentations));
    return item;
  } catch (const std::exception& error) {
    log_error("Error in fetch dataset items stage: %s", error.what());
    run.control.draw_dropped();
    return std::nullopt;
  }
}

std::optional<ImageDataItem> download_images_stage(ImageDataItem item,
                                                   UploadURLManager& upload_url_manager,
                                                   SourceImageCache& sources,
                                                   const StageContext& run) {
  try {
    // Logged at debug level here, unlike the info line in the other two stages.
    if (target_reached(item, run, spdlog::level::debug)) return std::nullopt;
    log_debug("Downloading image for item %s from %s", item.id(), redact_url(item.file_location()));
    // A cached picture skips the download and the decode, but the address is still requested
    // below, once per draw.
    if (std::optional<cv::Mat> cached = sources.find(item.id())) {
      item.image = std::move(*cached);
    } else {
      augment_support::ImageDownloadLimits limits;
      limits.http = stage_http_options();
      item.image = augment_support::download_rgb_image(item.file_location(), limits);
      // An empty decode result marks the source unusable, so the producer stops drawing it.
      if (item.image.empty()) {
        run.control.mark_unusable(item.id());  // before the line: no draw of it follows that
        log_error("Failed to decode image for item %s", item.id());
        run.control.draw_dropped();
        return std::nullopt;
      }
      // Only a picture that decoded is cached.
      sources.store(item.id(), item.image);
    }
    log_debug("Downloaded image for item %s with shape %s", item.id(), shape_of(item.image));
    // An item whose request did not go out would wait for an answer that
    // will not come; the next draw asks again.
    if (!upload_url_manager.request_upload_url(item.dataset_id(), run.config.augmentation_id)) {
      log_error("Dropped item %s: its upload URL could not be requested", item.id());
      run.control.draw_dropped();
      return std::nullopt;
    }
    return item;
  } catch (const std::exception& error) {
    // Only lasting failures retire the source; a 5xx answer leaves it drawable.
    if (is_lasting(error)) run.control.mark_unusable(item.id());
    log_error("Error downloading image: %s", redact_urls_in_text(error.what()));
    run.control.draw_dropped();
    return std::nullopt;
  }
}

std::optional<ImageDataItem> fetch_upload_urls_stage(ImageDataItem item,
                                                     UploadURLManager& upload_url_manager,
                                                     const StageContext& run) {
  try {
    if (target_reached(item, run, spdlog::level::info)) return std::nullopt;
    // While it waits, the draw holds no place, so the producer may queue another draw whose
    // request can make up for a lost answer.
    run.control.address_wait_started();
    std::optional<std::string> address;
    try {
      address =
          upload_url_manager.get_upload_url(kUploadUrlTimeoutSeconds, run.config.augmentation_id);
    } catch (...) {
      run.control.address_wait_ended();
      throw;
    }
    run.control.address_wait_ended();
    // With no address the draw ends here, and the item goes no further.
    if (!address) {
      log_error("Failed to get upload URL for item %s", item.id());
      run.control.draw_dropped();
      return std::nullopt;
    }
    item.upload_url = std::move(address);
    log_debug("Assigned upload URL to item %s: %s", item.id(), redact_url(*item.upload_url));
    return item;
  } catch (const std::exception& error) {
    log_error("Error fetching upload URL: %s", error.what());
    run.control.draw_dropped();
    return std::nullopt;
  }
}

}  // namespace orvane_data_processing::augment_stream
