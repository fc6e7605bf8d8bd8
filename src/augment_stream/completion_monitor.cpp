// "Completion Monitor": progress every ten published images, and at the
// target the run's final statistics. The item passes unchanged.

#include <fmt/format.h>

#include "augment_stream/stream_stages.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {

std::optional<ImageDataItem> completion_monitor_stage(ImageDataItem item, const StageContext& run) {
  try {
    log_debug("Processed item %s", item.id());
    // One snapshot of the manager's counters feeds the progress lines.
    const AugmentationProgressStatus status = run.manager.get_status();
    // A multiple of ten includes zero, so an item seen before any publication also logs progress.
    // For example, logs appear at counts 10, 20 and 30, and at the target whatever its count.
    if (status.total_generated % 10 == 0 || run.manager.is_complete()) {
      log_info("Progress: %d/%d (%s%%)", status.total_generated, status.target_images,
               fmt::format("{:.1f}", status.progress_percentage));
      log_info("Augmentation usage: %s", text_form(run.manager.get_usage_distribution()));
      log_info("Combination coverage: %s", text_form(status.combination_usage));
    }
    // is_complete() is asked again rather than reused, because the count may have moved since the
    // snapshot. Every item passing after the target logs the final block.
    if (run.manager.is_complete()) {
      log_info("All %d augmented images completed", run.config.total_new_images);
      // A fresh snapshot, so the final figures reflect the state at this moment.
      const AugmentationProgressStatus final_status = run.manager.get_status();
      log_info("=== Final Augmentation Statistics ===");
      log_info("Total generated: %d", final_status.total_generated);
      log_info("Augmentation usage: %s", text_form(final_status.augmentation_usage));
      log_info("Combination usage: %s", text_form(final_status.combination_usage));
      log_info("Final probabilities: %s", text_form(final_status.current_probabilities));
      log_info("Recent combinations: %s", text_form(final_status.recent_combinations));
    }
  } catch (const std::exception& error) {
    log_error("Error in completion monitor stage: %s", error.what());
  }
  // Errors are only logged; the item always continues unchanged.
  return item;
}

}  // namespace orvane_data_processing::augment_stream
