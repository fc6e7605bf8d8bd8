#pragma once
// The mutable state of one augmentation run: an adaptive weight for every
// pool step, the usage statistics that steer those weights towards even use
// of steps and combinations, what each image has already been given, and
// the count of generated images against the target.
//
// One manager per run, shared by the producer and every stage. Every public
// operation holds one re-entrant lock for its whole body, so selections and
// counts never interleave; `total_generated()` may also be read without it.
// Every random draw comes from odp::random_source() under that lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "augment_stream/ordered_counts.hpp"
#include "augment_stream/pipeline_config.hpp"
#include "augment_stream/progress_status.hpp"
#include "augment_stream/usage_statistics.hpp"

namespace orvane_data_processing::augment_stream {

// The chosen steps of one image, in draw order (the order they are applied
// in): the pool's own records. Their `name` and `params` never change after
// the manager is built and may be read without its lock; their weights may
// not.
using StepSelection = std::vector<const AugmentationStep*>;

class DynamicProbabilityDistributionManager {
 public:
  // Steps whose strategies draw their own random parameters: a combination
  // holding one may be given to the same image again. Matched exactly.
  static constexpr std::array<std::string_view, 4> NON_REPEATING_AUGS = {
      "flip", "depth_quantize", "affine_warp", "chroma_jitter"};

  // Holds `config` by reference: it must outlive the manager, and its pool
  // must not be resized meanwhile. Sets every step's weight (1/n through the
  // clamped softmax), `is_random_params`, and removes "prob" from its
  // params. ValueError when the per-image range holds a negative count. An
  // empty pool is accepted; every selection then reports it.
  explicit DynamicProbabilityDistributionManager(DynamicPipelineConfig& config);

  DynamicProbabilityDistributionManager(const DynamicProbabilityDistributionManager&) = delete;
  DynamicProbabilityDistributionManager& operator=(const DynamicProbabilityDistributionManager&) =
      delete;

  // Chooses the steps for one visit of `image_id`, preferring a combination
  // the image has not had; falls back to a single step once `max_attempts`
  // draws were all repeats. nullopt when the target is reached, the pool is
  // empty, or nothing is left to fall back to. An empty selection is
  // possible (a per-image count of zero). ValueError from a draw whose
  // weights total zero or less.
  std::optional<StepSelection> select_augmentations_for_image(const std::string& image_id);

  // Whether `image_id` has a combination left that it has not had: a miss of
  // select_augmentations_for_image can be the luck of its random draws.
  bool has_unused_combination(const std::string& image_id) const;

  // Counts an id the producer has queued (only the count is kept).
  void add_available_image(const std::string& image_id);

  // Counting happens in two steps, so that exactly the target is published:
  // the augmentation stage reserves a place for each new image, and the
  // image counts once its publication is confirmed; a place whose image is
  // not published (refused upload, bad address, failed delivery) is
  // released for another.
  //
  // Reserves a place for one new image. false, with nothing reserved, when
  // the confirmed and reserved images already fill the target.
  bool increment_generated_count();
  // The reserved image was published: it counts ("Generated images: n/t",
  // and "TARGET REACHED! ..." at the target). Error without a reservation.
  void confirm_generated();
  // The reserved image will not be published; its place is free again.
  // Error without a reservation.
  void release_generated();
  std::int64_t reserved_generated() const;
  // Whether the confirmed images reach the target.
  bool is_complete() const;

  AugmentationProgressStatus get_status() const;
  // Each step name's share of all step uses, in percent.
  NamedWeights get_usage_distribution() const;

  // Confirmed images; readable without the lock, for log lines.
  std::int64_t total_generated() const noexcept { return total_generated_.load(); }
  std::int64_t target_images() const noexcept { return target_images_; }
  // The retry budget of one selection: min(max(10, C / 10), 100), C being
  // the number of combinations of the allowed sizes.
  std::int64_t max_attempts() const noexcept { return max_attempts_; }

 private:
  using CombinationKey = UsageStatistics::CombinationKey;
  using CombinationSet = std::unordered_set<CombinationKey, UsageStatistics::KeyHash>;

  void initialize_probabilities();
  void apply_softmax_probabilities();
  void update_probabilities();
  std::int64_t calculate_max_attempts() const;

  std::size_t draw_step(const std::vector<std::size_t>& available) const;
  StepSelection accept(const std::string& image_id, const std::vector<std::size_t>& steps,
                       const CombinationKey& combination, CombinationSet& image_history);
  std::string weights_text() const;

  DynamicPipelineConfig& config_;
  mutable std::recursive_mutex lock_;
  std::atomic<std::int64_t> total_generated_{0};
  std::int64_t reserved_ = 0;
  const std::int64_t target_images_;
  UsageStatistics usage_;
  // Only the last ten selections are ever read.
  std::deque<std::pair<std::string, CombinationKey>> recent_selections_;
  std::unordered_map<std::string, CombinationSet> image_augmentation_history_;
  std::int64_t available_images_ = 0;
  InsertionOrderedCounts<std::string> image_usage_count_;
  std::int64_t max_attempts_ = 0;
};

}  // namespace orvane_data_processing::augment_stream
