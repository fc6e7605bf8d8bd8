// "Apply Augmentations": the chosen steps on a copy of the source picture
// and its boxes, the new item, and its place against the target.

#include "augment_stream/strategy_factory.hpp"
#include "augment_stream/stream_stages.hpp"
#include "augment_support/annotation_boxes.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {
namespace {

struct Augmented {
  cv::Mat image;
  Json boxes;
  std::vector<std::string> applied;
};

// Each step in selection order; a step that fails is logged and skipped,
// and the later ones work on what the earlier ones made. Boxes carry their
// position in the source's box list as a fifth value, so they go back to
// their own annotations.
Augmented apply_steps(const ImageDataItem& item, const StageContext& run) {
  Augmented result;
  result.image = item.image.clone();  // the source's pixels are shared by every draw
  result.boxes = item.get_bboxes(run.config.source_version);
  augment_support::tag_boxes_with_positions(result.boxes);
  for (const AugmentationStep* step : item.selected_augmentations) {
    try {
      augment_support::AugmentResult applied =
          AugmentationStrategyFactory::create_strategy(*step)->apply(result.image, result.boxes,
                                                                     "coco");
      log_debug("Applied %s to item %s", step->name, item.id());
      result.image = std::move(applied.image);
      result.boxes = std::move(applied.bboxes);
      result.applied.push_back(step->name);
    } catch (const std::exception& error) {
      log_error("Error applying augmentation %s to item %s: %s", step->name, item.id(),
                error.what());
    }
  }
  return result;
}

}  // namespace

std::optional<ImageDataItem> apply_augmentations_stage(ImageDataItem item,
                                                       const StageContext& run) {
  try {
    if (run.manager.is_complete()) {
      log_info("Target reached (%d/%d), skipping augmentation for item %s",
               run.manager.total_generated(), run.manager.target_images(), item.id());
      run.control.draw_dropped();
      return std::nullopt;
    }
    log_debug("Applying dynamic augmentations for item %s", item.id());
    if (item.image.empty()) {
      log_error("No image found for dataset item %s", item.id());
      run.control.draw_dropped();
      return std::nullopt;
    }
    if (item.selected_augmentations.empty()) {
      log_error("No selected augmentations found for item %s", item.id());
      run.control.draw_dropped();
      return std::nullopt;
    }
    Augmented augmented = apply_steps(item, run);
    try {
      ImageDataItem copy = item.create_augmented_copy();
      copy.image.release();  // the copy needs only its own picture
      copy.augmented_image = std::move(augmented.image);
      copy.applied_augmentations = std::move(augmented.applied);
      copy.update_dimensions(copy.augmented_image.rows, copy.augmented_image.cols);
      copy.update_bboxes(augmented.boxes, run.config.source_version);
      if (!run.manager.increment_generated_count()) {
        log_warning("Item %s discarded: target count already reached", item.id());
        run.control.draw_dropped();
        return std::nullopt;
      }
      log_debug("Successfully applied %d augmentations to item %s",
                copy.applied_augmentations.size(), item.id());
      return copy;
    } catch (const std::exception& error) {
      log_error("Error creating augmented copy for item %s: %s", item.id(), error.what());
      run.control.draw_dropped();
      return std::nullopt;
    }
  } catch (const std::exception& error) {
    log_error("Error in dynamic augmentation stage: %s", error.what());
    run.control.draw_dropped();
    return std::nullopt;
  }
}

}  // namespace orvane_data_processing::augment_stream
