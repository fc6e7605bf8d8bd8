// The working half of the probability manager: the per-image selection, the
// image announcements and the count of generated images (reserved by the
// augmentation stage, confirmed once published or released).

#include <numeric>

#include "augment_stream/probability_manager.hpp"
#include "augment_stream/weight_math.hpp"
#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {

namespace {

// Lets the callers below skip building the text form of a combination's names when debug messages
// would be dropped anyway.
bool debug_enabled() {
  return spdlog::should_log(spdlog::level::debug);
}

// Only the last ten selections are reported.
constexpr std::size_t kRecentSelections = 10;

}  // namespace

// Returns nullopt once the confirmed total has reached the target, when the pool is empty, or when
// the fallback finds nothing left. Otherwise it draws a step count and retries weighted draws
// until a combination is new for this image or repeatable, and then falls back to a single step.
// The steps are counted through accept. Everything runs under lock_.
std::optional<StepSelection> DynamicProbabilityDistributionManager::select_augmentations_for_image(
    const std::string& image_id) {
  std::lock_guard hold(lock_);
  // Only confirmed images count here; places reserved by increment_generated_count do not block a
  // selection.
  if (is_complete()) {
    odp::log_info("Selection blocked: already generated %d/%d images", total_generated_.load(),
                  target_images_);
    return std::nullopt;
  }
  const auto& pool = config_.augmentation_pool;
  if (pool.empty()) {
    odp::log_error("No augmentations available in pool");
    return std::nullopt;
  }
  // Called before any draw, since draw_step weighs each step by its dynamic_prob.
  update_probabilities();

  const std::int64_t minimum = config_.min_augmentations_per_image;
  const std::int64_t max_possible =
      std::min(static_cast<std::int64_t>(pool.size()), config_.max_augmentations_per_image);
  if (minimum > max_possible) {
    odp::log_warning("min_augmentations_per_image (%d) > max possible (%d), adjusting", minimum,
                     max_possible);
  }
  const std::int64_t min_required = std::min(minimum, max_possible);
  // The count is drawn between the two bounds. With a pool of 5, min 2 and max 3, it is 2 or 3.
  // With min 4 and max 3, min_required drops to 3, so the count is fixed at 3.
  std::int64_t count = min_required == max_possible
                           ? min_required
                           : odp::random_source().uniform_int(min_required, max_possible);
  odp::log_debug("Selecting %d augmentations for image %s", count, image_id);

  // operator[] gives every image that is asked about an entry, empty at first.
  CombinationSet& history = image_augmentation_history_[image_id];
  // An image whose history already holds max_attempts_ combinations gets only one step from here
  // on.
  if (static_cast<std::int64_t>(history.size()) >= max_attempts_) {
    odp::log_debug("Max attempts reached for image %s, falling back to single augmentation",
                   image_id);
    count = 1;
  }

  std::vector<std::size_t> available;
  std::vector<std::size_t> selected;
  // The attempt counter only advances on a repeated combination; a success leaves by return. Each
  // attempt refills `available` with every pool index and draws `count` distinct steps without
  // replacement.
  for (std::int64_t attempt = 0; attempt < max_attempts_;) {
    selected.clear();
    available.resize(pool.size());
    std::iota(available.begin(), available.end(), std::size_t{0});
    for (std::int64_t i = 0; i < count; ++i) {
      const std::size_t drawn = draw_step(available);
      selected.push_back(available[drawn]);
      available.erase(available.begin() + static_cast<std::ptrdiff_t>(drawn));
    }
    const CombinationKey combination = usage_.combination_of(selected);
    // A step with random parameters makes the combination differ on each use, so it may repeat for
    // the same image.
    const bool repeatable = std::any_of(selected.begin(), selected.end(), [&](std::size_t step) {
      return pool[step].is_random_params;
    });
    if (repeatable || !history.contains(combination)) {
      StepSelection steps = accept(image_id, selected, combination, history);
      if (debug_enabled()) {
        odp::log_debug("Selected augmentations for image %s: %s", image_id,
                       text_form(usage_.names_of(combination)));
      }
      return steps;
    }
    ++attempt;
    if (debug_enabled()) {
      odp::log_debug("Combination %s already used for image %s, retrying (%d/%d)",
                     text_form(usage_.names_of(combination)), image_id, attempt, max_attempts_);
    }
  }

  // What the last attempt left; empty when it drew the whole pool.
  if (available.empty()) {
    // `available` is empty when the pool is used up, and also when the loop never ran because
    // max_attempts_ is not positive.
    odp::log_debug("No augmentations available for image %s after %d attempts", image_id,
                   max_attempts_);
    return std::nullopt;
  }
  // The fallback is uniform rather than weighted, and it is accepted even if that single step is
  // already in the image's history. Example: a pool of 4 with count 3 leaves exactly one index, so
  // pick is 0.
  const auto pick = static_cast<std::size_t>(
      odp::random_source().uniform_int(0, static_cast<std::int64_t>(available.size()) - 1));
  const std::vector<std::size_t> single{available[pick]};
  StepSelection steps = accept(image_id, single, usage_.combination_of(single), history);
  odp::log_debug("Fallback to single augmentation for image %s: %s", image_id,
                 pool[single.front()].name);
  return steps;
}

// Any step with random parameters means there is always a fresh combination. Otherwise the image's
// history size is compared with the number of subsets of sizes 1 to `most` (the maximum, at least
// 1, capped by the pool size).
bool DynamicProbabilityDistributionManager::has_unused_combination(
    const std::string& image_id) const {
  std::lock_guard hold(lock_);
  const auto& pool = config_.augmentation_pool;
  if (std::any_of(pool.begin(), pool.end(), [](const auto& step) { return step.is_random_params; }))
    return true;
  // Every subset of the pool may be had: one of each size up to the maximum
  // and the single-step fallbacks.
  const std::size_t most = std::min<std::size_t>(
      pool.size(),
      static_cast<std::size_t>(std::max<std::int64_t>(1, config_.max_augmentations_per_image)));
  std::size_t possible = 0, subsets_of_size = 1;
  for (std::size_t k = 1; k <= most; ++k) {
    // This is a running binomial coefficient, and the division is exact because C(n,k-1)·(n-k+1)
    // equals k·C(n,k). With a pool of 4 and a maximum of 2: k=1 gives 4, k=2 gives 4·3/2 = 6, so
    // possible is 10.
    subsets_of_size = subsets_of_size * (pool.size() - k + 1) / k;
    possible += subsets_of_size;
  }
  const auto found = image_augmentation_history_.find(image_id);
  // An image never selected, or one whose history is still empty, counts as having unused
  // combinations.
  return found == image_augmentation_history_.end() || found->second.size() < possible;
}

// Returns a position in `available`, not a pool index; the caller maps it through `available`.
// weighted_index picks it from the weights and a uniform draw between 0 and 1.
std::size_t DynamicProbabilityDistributionManager::draw_step(
    const std::vector<std::size_t>& available) const {
  std::vector<double> weights;
  weights.reserve(available.size());
  for (const std::size_t step : available) {
    weights.push_back(config_.augmentation_pool[step].dynamic_prob);
  }
  if (std::all_of(weights.begin(), weights.end(), [](double weight) { return weight == 0.0; })) {
    odp::log_warning("All augmentation weights are zero, using uniform distribution");
    std::fill(weights.begin(), weights.end(), 1.0);
  }
  return weighted_index(weights, odp::random_source().uniform(0.0, 1.0));
}

// Called with lock_ already held by select_augmentations_for_image. It records the choice in the
// usage statistics, the image's history, the recent list and the per-image count. The returned
// selection points into config_.augmentation_pool, so it is valid only while that vector is not
// resized or replaced.
StepSelection DynamicProbabilityDistributionManager::accept(const std::string& image_id,
                                                            const std::vector<std::size_t>& steps,
                                                            const CombinationKey& combination,
                                                            CombinationSet& image_history) {
  usage_.record(steps, combination);
  image_history.insert(combination);
  // The oldest entry is dropped before appending, so at most kRecentSelections entries are kept.
  if (recent_selections_.size() == kRecentSelections) recent_selections_.pop_front();
  recent_selections_.emplace_back(image_id, combination);
  image_usage_count_.add(image_id);
  StepSelection selection;
  selection.reserve(steps.size());
  for (const std::size_t step : steps) selection.push_back(&config_.augmentation_pool[step]);
  return selection;
}

// Only a count is kept; the id appears just in the log.
void DynamicProbabilityDistributionManager::add_available_image(const std::string& image_id) {
  std::lock_guard hold(lock_);
  ++available_images_;
  odp::log_debug("Added image %s to available pool. Total available: %d", image_id,
                 available_images_);
}

// Reserves a place only if confirmed plus reserved plus this one stays within the target. With a
// target of 10, 8 confirmed and 1 reserved, claimed is 10 and the call succeeds. The next call
// claims 11 and is refused. Each true result must later be matched by one confirm_generated or
// release_generated.
bool DynamicProbabilityDistributionManager::increment_generated_count() {
  std::lock_guard hold(lock_);
  const std::int64_t claimed = total_generated_.load() + reserved_ + 1;
  if (claimed > target_images_) {
    odp::log_warning("Generated count exceeded target: %d/%d. Reverting increment.", claimed,
                     target_images_);
    return false;
  }
  ++reserved_;
  odp::log_debug("Reserved a place for a new image: %d/%d", claimed, target_images_);
  return true;
}

// Turns one reservation into a confirmed image. The read and the store of total_generated_ happen
// under lock_, so two confirmations cannot lose an increment.
void DynamicProbabilityDistributionManager::confirm_generated() {
  std::lock_guard hold(lock_);
  if (reserved_ == 0) throw odp::Error("confirm_generated without a reserved place");
  --reserved_;
  const std::int64_t total = total_generated_.load() + 1;
  total_generated_.store(total);
  odp::log_info("Generated images: %d/%d", total, target_images_);
  // Logged only on the confirmation that makes the total exactly equal to the target.
  if (total == target_images_) {
    odp::log_info("TARGET REACHED! Generated %d out of %d images", total, target_images_);
  }
}

// Gives a reserved place back without counting an image, so a later increment_generated_count can
// claim it again.
void DynamicProbabilityDistributionManager::release_generated() {
  std::lock_guard hold(lock_);
  if (reserved_ == 0) throw odp::Error("release_generated without a reserved place");
  --reserved_;
  odp::log_info("Released the place of an image that was not published: %d/%d generated",
                total_generated_.load(), target_images_);
}

std::int64_t DynamicProbabilityDistributionManager::reserved_generated() const {
  std::lock_guard hold(lock_);
  return reserved_;
}

bool DynamicProbabilityDistributionManager::is_complete() const {
  std::lock_guard hold(lock_);
  return total_generated_.load() >= target_images_;
}

}  // namespace orvane_data_processing::augment_stream
