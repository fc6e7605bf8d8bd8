// Construction, weights and reports of the probability manager; the
// per-image selection and the counting are in image_selection.cpp.

#include "augment_stream/probability_manager.hpp"

#include <algorithm>
#include <limits>

#include "augment_stream/weight_math.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {

namespace {

// Pool order with duplicates kept; the result seeds the usage statistics and the start-up log
// line.
std::vector<std::string> step_names(const DynamicPipelineConfig& config) {
  std::vector<std::string> names;
  names.reserve(config.augmentation_pool.size());
  for (const AugmentationStep& step : config.augmentation_pool) names.push_back(step.name);
  return names;
}

bool is_non_repeating(std::string_view name) {
  const auto& names = DynamicProbabilityDistributionManager::NON_REPEATING_AUGS;
  return std::find(names.begin(), names.end(), name) != names.end();
}

// With b not negative, a > max − b holds exactly when a + b would overflow, so the sum sticks at
// the int64 maximum.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  return a > kMax - b ? kMax : a + b;
}

}  // namespace

DynamicProbabilityDistributionManager::DynamicProbabilityDistributionManager(
    DynamicPipelineConfig& config)
    : config_(config), target_images_(config.total_new_images), usage_(step_names(config)) {
  // Weights are set before the attempt budget, so a ValueError from binomial on a negative
  // per-image count comes after the pool's weights and params have been rewritten.
  initialize_probabilities();
  max_attempts_ = calculate_max_attempts();
  odp::log_info("Initialized Dynamic Probability Manager for %d images", target_images_);
  odp::log_info("Available augmentations: %s", odp::to_text(Json(step_names(config_))));
  odp::log_info("Calculated max attempts: %d", max_attempts_);
}

void DynamicProbabilityDistributionManager::initialize_probabilities() {
  auto& pool = config_.augmentation_pool;
  // An empty pool gives an infinite base assigned to no step.
  const double base = 1.0 / static_cast<double>(pool.size());
  // Four steps give 0.25 each; the softmax of equal weights is again 0.25 each, inside the default
  // [0.1, 0.9].
  for (AugmentationStep& step : pool) {
    step.dynamic_prob = base;
    step.is_random_params = is_non_repeating(step.name);
    if (step.params.is_object()) step.params.erase("prob");
  }
  apply_softmax_probabilities();
  odp::log_debug("Initialized %d augmentations with base probability %s", pool.size(),
                 odp::format_float(base));
}

void DynamicProbabilityDistributionManager::apply_softmax_probabilities() {
  auto& pool = config_.augmentation_pool;
  std::vector<double> weights;
  weights.reserve(pool.size());
  for (const AugmentationStep& step : pool) weights.push_back(step.dynamic_prob);
  // The clamp follows the softmax, so the weights need not sum to 1: twenty steps give 0.05 each,
  // raised to 0.1, a total of 2.0.
  const std::vector<double> probabilities = softmax(weights);
  for (std::size_t i = 0; i < pool.size(); ++i) {
    pool[i].dynamic_prob = clamp_weight(probabilities[i], config_.prob_min, config_.prob_max);
  }
  // The guard skips building the weights text when debug output is off.
  if (spdlog::should_log(spdlog::level::debug)) {
    odp::log_debug("Softmax probabilities: %s", weights_text());
  }
}

void DynamicProbabilityDistributionManager::update_probabilities() {
  // Until some step has been used, the start-up weights stand unchanged.
  if (usage_.no_step_used()) return;
  auto& pool = config_.augmentation_pool;
  std::vector<StepUsage> steps;
  steps.reserve(pool.size());
  for (std::size_t i = 0; i < pool.size(); ++i) {
    // Each step contributes its current weight, its use count and whether it sits in an underused
    // combination; the adjusted weights then go through the clamped softmax again.
    steps.push_back(
        {pool[i].dynamic_prob, usage_.step_usage(i), usage_.in_underused_combination(i)});
  }
  const std::vector<double> adjusted =
      usage_adjusted_weights(steps, usage_.total_step_usage(), config_.prob_adjust_step);
  for (std::size_t i = 0; i < pool.size(); ++i) pool[i].dynamic_prob = adjusted[i];
  apply_softmax_probabilities();
  if (spdlog::should_log(spdlog::level::debug)) {
    odp::log_debug("Updated probabilities: %s", weights_text());
  }
}

std::int64_t DynamicProbabilityDistributionManager::calculate_max_attempts() const {
  const auto n = static_cast<std::int64_t>(config_.augmentation_pool.size());
  std::int64_t combinations = 0;
  // C(n, k) is 0 above n; a negative k fails in binomial().
  for (std::int64_t k = config_.min_augmentations_per_image;
       k <= config_.max_augmentations_per_image && k <= n; ++k) {
    combinations = saturating_add(combinations, binomial(n, k));
  }
  // Ten steps with sizes 1..3 give 10 + 45 + 120 = 175 combinations, hence 17 attempts; five steps
  // give 25, and 2 is raised to 10.
  return std::clamp<std::int64_t>(combinations / 10, 10, 100);
}

std::string DynamicProbabilityDistributionManager::weights_text() const {
  std::string text = "[";
  for (const AugmentationStep& step : config_.augmentation_pool) {
    // A size above 1 means an entry already follows the opening bracket.
    if (text.size() > 1) text += ", ";
    text += "(" + odp::to_repr(Json(step.name)) + ", " + odp::format_float(step.dynamic_prob) + ")";
  }
  return text + "]";
}

AugmentationProgressStatus DynamicProbabilityDistributionManager::get_status() const {
  std::lock_guard hold(lock_);
  AugmentationProgressStatus status;
  status.total_generated = total_generated_.load();
  status.target_images = target_images_;
  // A target of 0 reports 0 percent instead of dividing by zero; 25 of 200 gives 12.5.
  status.progress_percentage = target_images_ > 0 ? static_cast<double>(status.total_generated) /
                                                        static_cast<double>(target_images_) * 100.0
                                                  : 0.0;
  status.augmentation_usage = usage_.augmentation_usage();
  status.combination_usage = usage_.combination_usage();
  // Steps sharing a name fold into one entry at the first one's position, holding the last such
  // step's weight.
  for (const AugmentationStep& step : config_.augmentation_pool) {
    auto& weights = status.current_probabilities;
    const auto same_name = [&](const auto& entry) { return entry.first == step.name; };
    const auto existing = std::find_if(weights.begin(), weights.end(), same_name);
    if (existing == weights.end()) {
      weights.emplace_back(step.name, step.dynamic_prob);
    } else {
      existing->second = step.dynamic_prob;
    }
  }
  status.is_complete = is_complete();
  for (const auto& [image_id, combination] : recent_selections_) {
    // Each recorded combination key is turned back into step names for the report.
    status.recent_combinations.emplace_back(image_id, usage_.names_of(combination));
  }
  status.image_usage_counts = image_usage_count_.entries();
  return status;
}

NamedWeights DynamicProbabilityDistributionManager::get_usage_distribution() const {
  std::lock_guard hold(lock_);
  return usage_.usage_distribution();
}

}  // namespace orvane_data_processing::augment_stream
