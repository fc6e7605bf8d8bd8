// Per-image selection and counting on a seeded random source.

#include <gtest/gtest.h>

#include <future>
#include <map>

#include "augment_stream/probability_manager.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using odp::testing::LogCapture;
using namespace odp::augment_stream;
namespace level = spdlog::level;

namespace {

// The seed is fixed at 7 for each test, so random draws repeat from run to run. build() fills the
// config first and then constructs the manager from it.
class Selection : public ::testing::Test {
 protected:
  void build(const std::vector<std::string>& names, std::int64_t min, std::int64_t max,
             std::int64_t target = 1000) {
    config_.total_new_images = target;
    config_.min_augmentations_per_image = min;
    config_.max_augmentations_per_image = max;
    for (const std::string& name : names) config_.augmentation_pool.push_back({name});
    manager_.emplace(config_);
  }

  DynamicProbabilityDistributionManager& manager() { return *manager_; }

  odp::ScopedRandomSeed seed_{7};
  LogCapture logs_;
  DynamicPipelineConfig config_;
  // The manager hands out pointers into config_.augmentation_pool, so config_ has to outlive it.
  // Being declared later, manager_ is destroyed first.
  std::optional<DynamicProbabilityDistributionManager> manager_;
};

std::vector<std::string> names_of(const StepSelection& steps) {
  std::vector<std::string> names;
  for (const AugmentationStep* step : steps) names.push_back(step->name);
  return names;
}

}  // namespace

TEST_F(Selection, OneStepPoolIsNotGivenTwiceToOneImage) {
  // blur cannot repeat for one image: the second request for "img" retries 10 times and then gives
  // nothing. The history is kept per image, so "other" still gets blur.
  build({"blur"}, 1, 1);
  const auto first = manager().select_augmentations_for_image("img");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ(first->front(), &config_.augmentation_pool[0]);  // the pool's own record

  EXPECT_FALSE(manager().select_augmentations_for_image("img"));
  EXPECT_TRUE(
      logs_.contains(level::debug, "No augmentations available for image img after 10 attempts"));
  EXPECT_EQ(logs_.count(level::debug, "already used for image img, retrying"), 10u);
  EXPECT_TRUE(logs_.contains(level::debug,
                             "Combination ('blur',) already used for image img, retrying (1/10)"));
  EXPECT_TRUE(manager().select_augmentations_for_image("other"));
}

TEST_F(Selection, RepeatableStepIsGivenEveryTime) {
  // flip is allowed to repeat, so every request succeeds, and the same one-step combination is
  // counted five times.
  build({"flip"}, 1, 1);
  for (int i = 0; i < 5; ++i) {
    const auto steps = manager().select_augmentations_for_image("img");
    ASSERT_TRUE(steps);
    EXPECT_EQ(names_of(*steps), std::vector<std::string>{"flip"});
  }
  EXPECT_EQ(manager().get_status().combination_usage,
            (CombinationCounts{{Combination{"flip"}, 5}}));
}

TEST(SelectionLimits, MinimumAboveThePossibleCountIsAdjusted) {
  // Two steps and 3 to 5 per image; five steps and 3 to 2 per image.
  const std::tuple<std::size_t, std::int64_t, std::int64_t> cases[] = {{2, 3, 5}, {5, 3, 2}};
  for (const auto& [pool_size, min, max] : cases) {
    LogCapture logs;
    DynamicPipelineConfig config;
    config.total_new_images = 10;
    config.min_augmentations_per_image = min;
    config.max_augmentations_per_image = max;
    for (std::size_t i = 0; i < pool_size; ++i) {
      config.augmentation_pool.push_back({"step_" + std::to_string(i)});
    }
    DynamicProbabilityDistributionManager manager(config);
    EXPECT_EQ(manager.max_attempts(), 10);
    const auto steps = manager.select_augmentations_for_image("img");
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps->size(), 2u);
    EXPECT_TRUE(logs.contains(level::warn,
                              "min_augmentations_per_image (3) > max possible (2), adjusting"));
  }
}

TEST_F(Selection, AllWeightsZeroDrawUniformly) {
  // With every weight at zero, each draw falls back to uniform and logs the warning once. Over
  // 3000 draws, each step should land within 150 of 1000.
  config_.prob_min = 0.0;
  config_.prob_max = 0.0;
  build({"a", "b", "c"}, 1, 1, 100000);
  std::map<std::string, int> drawn;
  constexpr int kImages = 3000;
  for (int i = 0; i < kImages; ++i) {
    const auto steps = manager().select_augmentations_for_image("img-" + std::to_string(i));
    ASSERT_TRUE(steps);
    ++drawn[steps->front()->name];
  }
  EXPECT_EQ(
      logs_.count(level::warn, "All augmentation weights are zero, using uniform distribution"),
      static_cast<std::size_t>(kImages));
  for (const auto& [name, count] : drawn) EXPECT_NEAR(count, kImages / 3, 150) << name;
}

TEST_F(Selection, SaturatedHistoryFallsBackToOneStep) {
  // Five steps taken one or two at a time give a limited number of combinations. Once the attempts
  // run out for "img", every later request falls back to a single step and still succeeds.
  build({"a", "b", "c", "d", "e"}, 1, 2);
  ASSERT_EQ(manager().max_attempts(), 10);
  std::size_t before_saturation = 0;
  for (int i = 0; i < 40; ++i) {
    const bool saturated = logs_.contains(level::debug, "Max attempts reached for image img");
    const auto steps = manager().select_augmentations_for_image("img");
    ASSERT_TRUE(steps) << "selection " << i;
    if (saturated) {
      EXPECT_EQ(steps->size(), 1u);
    } else {
      ++before_saturation;
    }
  }
  EXPECT_GE(before_saturation, 10u);
  EXPECT_TRUE(logs_.contains(
      level::debug, "Max attempts reached for image img, falling back to single augmentation"));
  // Every one-step combination is used by now; the fallback still answers.
  EXPECT_TRUE(logs_.contains(level::debug, "Fallback to single augmentation for image img: "));
}

TEST_F(Selection, CountOfZeroAcceptsTheEmptyCombinationOnce) {
  // With zero steps per image, the empty combination is accepted once per image. It counts as an
  // image use and a combination use, but not as a step use. The next request gives up after 10
  // retries and falls back to one step.
  build({"a", "b"}, 0, 0);
  const auto first = manager().select_augmentations_for_image("img");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->empty());
  const AugmentationProgressStatus status = manager().get_status();
  EXPECT_EQ(status.combination_usage, (CombinationCounts{{Combination{}, 1}}));
  EXPECT_TRUE(status.augmentation_usage.empty());
  EXPECT_EQ(status.image_usage_counts, (NamedCounts{{"img", 1}}));

  const auto second = manager().select_augmentations_for_image("img");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->size(), 1u);
  EXPECT_EQ(logs_.count(level::debug, "Combination () already used for image img"), 10u);
}

TEST_F(Selection, TargetZeroBlocksEverything) {
  // A target of 0 counts as complete from the start: selection is blocked, and the reservation
  // (1/0) is refused and reverted.
  build({"a"}, 1, 1, 0);
  EXPECT_TRUE(manager().is_complete());
  EXPECT_FALSE(manager().select_augmentations_for_image("img"));
  EXPECT_TRUE(logs_.contains(level::info, "Selection blocked: already generated 0/0 images"));
  EXPECT_FALSE(manager().increment_generated_count());
  EXPECT_TRUE(
      logs_.contains(level::warn, "Generated count exceeded target: 1/0. Reverting increment."));
  EXPECT_EQ(manager().total_generated(), 0);
}

TEST_F(Selection, ReservedPlacesCountOnlyOnceConfirmed) {
  // increment_generated_count only reserves a place, and a reservation past the target is refused.
  // total_generated counts confirmed images only. release_generated gives a reservation back.
  // Confirming or releasing with nothing reserved throws.
  build({"a"}, 1, 1, 2);
  EXPECT_TRUE(manager().increment_generated_count());
  EXPECT_TRUE(manager().increment_generated_count());
  EXPECT_FALSE(manager().increment_generated_count());  // both places are taken
  EXPECT_TRUE(
      logs_.contains(level::warn, "Generated count exceeded target: 3/2. Reverting increment."));
  EXPECT_EQ(manager().total_generated(), 0);
  EXPECT_FALSE(manager().is_complete());
  EXPECT_FALSE(logs_.contains("Generated images:"));

  manager().release_generated();  // that image was not published
  EXPECT_TRUE(manager().increment_generated_count());
  manager().confirm_generated();
  EXPECT_TRUE(logs_.contains(level::info, "Generated images: 1/2"));
  EXPECT_FALSE(logs_.contains("TARGET REACHED!"));
  manager().confirm_generated();
  EXPECT_TRUE(logs_.contains(level::info, "TARGET REACHED! Generated 2 out of 2 images"));
  EXPECT_EQ(manager().reserved_generated(), 0);
  EXPECT_THROW(manager().confirm_generated(), odp::Error);
  EXPECT_THROW(manager().release_generated(), odp::Error);
  EXPECT_FALSE(manager().increment_generated_count());
  EXPECT_EQ(manager().total_generated(), 2);
  EXPECT_TRUE(manager().is_complete());
  EXPECT_FALSE(manager().select_augmentations_for_image("img"));
  EXPECT_TRUE(logs_.contains(level::info, "Selection blocked: already generated 2/2 images"));
}

TEST_F(Selection, AnnouncedImagesAreCounted) {
  build({"a"}, 1, 1);
  // Announcing the same image twice still counts two available entries.
  manager().add_available_image("img");
  manager().add_available_image("img");
  EXPECT_TRUE(
      logs_.contains(level::debug, "Added image img to available pool. Total available: 2"));
}

TEST_F(Selection, EmptyPoolReportsEverySelection) {
  // An empty pool makes the selection fail with an error log line.
  build({}, 1, 3);
  EXPECT_FALSE(manager().select_augmentations_for_image("img"));
  EXPECT_TRUE(logs_.contains(level::err, "No augmentations available in pool"));
}

TEST_F(Selection, DrawOverNonPositiveWeightsFailsAndReleasesTheLock) {
  // Negative weights make the draw throw ValueError. The is_complete call from another thread only
  // returns if the manager's lock was released during that throw.
  config_.prob_min = -1.0;
  config_.prob_max = -1.0;
  build({"a", "b"}, 1, 1);
  EXPECT_THROW(manager().select_augmentations_for_image("img"), odp::ValueError);
  auto other_thread = std::async(std::launch::async, [&] { return manager().is_complete(); });
  EXPECT_FALSE(other_thread.get());
}
