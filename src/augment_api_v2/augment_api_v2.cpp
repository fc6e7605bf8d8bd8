/*
 * Resolves each requested strategy name against the selection registry, builds the strategy from
 * its parameters and runs the strategies one after another on the image and its COCO-format boxes.
 * AugmentationServer hands apply_augmentations to the shared service as the work done for each
 * request.
 */
#include "augment_api_v2/augment_api_v2.hpp"

#include <algorithm>
#include <cctype>
#include <opencv2/core.hpp>
#include <utility>

#include "augment_support/strategy_registry.hpp"
#include "core/errors.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_api_v2 {
namespace {

std::string lower_case(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string without_underscores(std::string_view text) {
  std::string joined(text);
  std::erase(joined, '_');
  return joined;
}

}  // namespace

const augment_support::RegisteredStrategy* resolve_strategy(std::string_view name) {
  const std::string lower = lower_case(name);
  if (const auto* entry = augment_support::find_registered_strategy(lower)) return entry;
  // Fallback scan: each key with its underscores removed is compared with the lower-cased name,
  // whose own underscores stay. So "DimLight" becomes "dimlight" and matches "dim_light"; the
  // first matching row wins.
  for (const augment_support::RegisteredStrategy& entry : augment_support::strategy_registry()) {
    if (without_underscores(entry.name) == lower) return &entry;
  }
  return nullptr;
}

std::unique_ptr<augment_support::ImageAugmentationStrategy> create_strategy(const std::string& name,
                                                                            const Json& params) {
  const augment_support::RegisteredStrategy* entry = resolve_strategy(name);
  if (entry == nullptr) throw ValueError("Unknown augmentation strategy: " + name);
  return entry->create(params);
}

void apply_augmentations(cv::Mat& image, Json& boxes, const Json& configs) {
  for (const auto& [name, params] : configs.items()) {
    try {
      const auto strategy = create_strategy(name, params);
      // The boxes are moved in and replaced by the result, so each strategy sees the previous
      // one's output.
      augment_support::AugmentResult result = strategy->apply(image, std::move(boxes), "coco");
      image = std::move(result.image);
      boxes = std::move(result.bboxes);
      log_info("Successfully applied augmentation: %s", name);
    } catch (const std::exception& error) {
      log_error("Failed to apply augmentation %s: %s", name, error.what());
      // Every error, an unknown name included, stops the remaining strategies and answers 400.
      throw augment_api_core::HttpAnswerError(400, "Error applying " + name + ": " + error.what());
    }
  }
}

// The version tag and apply_augmentations are all this class adds; serving, signals and shutdown
// come from AugmentationService.
AugmentationServer::AugmentationServer(platform::Session& session, std::string action_record_id,
                                       int port, std::optional<std::string> ip_address,
                                       ServiceOptions options)
    : AugmentationService(augment_api_core::ApiVersion::second, session,
                          std::move(action_record_id), port, std::move(ip_address),
                          apply_augmentations, std::move(options)) {}

}  // namespace orvane_data_processing::augment_api_v2
