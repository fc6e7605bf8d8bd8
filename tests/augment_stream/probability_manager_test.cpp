// The probability manager's numbers: weights, their update, the retry
// budget, the status figures, and the arithmetic underneath.

#include "augment_stream/probability_manager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "augment_stream/usage_statistics.hpp"
#include "augment_stream/weight_math.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using namespace odp::augment_stream;

namespace {

// Each step is built from its name alone, so params, dynamic_prob and is_random_params keep
// AugmentationStep's defaults. The default target is 50 images, with 1 to 3 steps per image.
DynamicPipelineConfig config_of(const std::vector<std::string>& names, std::int64_t min = 1,
                                std::int64_t max = 3, std::int64_t target = 50) {
  DynamicPipelineConfig config;
  config.total_new_images = target;
  config.min_augmentations_per_image = min;
  config.max_augmentations_per_image = max;
  for (const std::string& name : names) config.augmentation_pool.push_back({name});
  return config;
}

std::vector<std::string> numbered_names(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back("step_" + std::to_string(i));
  return names;
}

// Reads the weights back out of the config after a manager was built on it. The tests depend on
// the manager writing its weights and flags into the steps of the config it was given.
std::vector<double> weights_of(const DynamicPipelineConfig& config) {
  std::vector<double> weights;
  for (const AugmentationStep& step : config.augmentation_pool)
    weights.push_back(step.dynamic_prob);
  return weights;
}

}  // namespace

// Each weight is the softmax of equal values, 1/n, clamped to [0.1, 0.9]. For n=1 that gives 1.0,
// clamped to 0.9. For n=25 it gives 0.04, raised to 0.1, so clamped weights need not sum to 1.
TEST(ProbabilityManager, InitialWeightsAreTheClampedSoftmaxOfOneOverN) {
  const std::pair<std::size_t, double> cases[] = {
      {1, 0.9}, {2, 0.5}, {4, 0.25}, {10, 0.1}, {25, 0.1}};
  for (const auto& [size, expected] : cases) {
    DynamicPipelineConfig config = config_of(numbered_names(size));
    DynamicProbabilityDistributionManager manager(config);
    for (const double weight : weights_of(config)) EXPECT_DOUBLE_EQ(weight, expected) << size;
  }
}

// prob_min is 0.3 and prob_max is 0.2. clamp_weight then returns the minimum whatever the input,
// so after every selection's update each weight is still 0.3.
TEST(ProbabilityManager, CrossedBoundsGiveTheMinimumAfterEveryUpdate) {
  odp::ScopedRandomSeed seed(3);
  DynamicPipelineConfig config = config_of({"a", "b", "c"}, 1, 1);
  config.prob_min = 0.3;
  config.prob_max = 0.2;
  DynamicProbabilityDistributionManager manager(config);
  for (int i = 0; i < 5; ++i) {
    for (const double weight : weights_of(config)) EXPECT_DOUBLE_EQ(weight, 0.3);
    ASSERT_TRUE(manager.select_augmentations_for_image("img-" + std::to_string(i)));
  }
}

// Only depth_quantize and the exact name flip are marked; Flip is not, because the match is
// case-sensitive. prob is removed from blur's params while blur_limit stays.
TEST(ProbabilityManager, MarksRepeatableStepsAndDropsProb) {
  DynamicPipelineConfig config = config_of({"depth_quantize", "blur", "Flip", "flip"});
  config.augmentation_pool[1].params = {{"prob", 0.7}, {"blur_limit", 5}};
  config.augmentation_pool[2].params = {{"x", 1}};
  DynamicProbabilityDistributionManager manager(config);
  const auto& pool = config.augmentation_pool;
  EXPECT_TRUE(pool[0].is_random_params);
  EXPECT_FALSE(pool[1].is_random_params);
  EXPECT_FALSE(pool[2].is_random_params);  // names match exactly
  EXPECT_TRUE(pool[3].is_random_params);
  EXPECT_EQ(pool[1].params, odp::Json({{"blur_limit", 5}}));
  EXPECT_EQ(pool[2].params, odp::Json({{"x", 1}}));
}

// Total usage is 3 across 3 steps, an average of 1. Each adjusted value is weight + 0.05*(1 -
// usage/average), plus 0.025 for a step in an under-used combination. For a that is 1/3 - 0.05 +
// 0.025 = 0.308333. For b it is 1/3 + 0 + 0.025 = 0.358333. For unused c it is 1/3 + 0.05 =
// 0.383333.
TEST(ProbabilityManager, WorkedThreeStepUpdate) {
  // Usage {a: 2, b: 1}; (a, b) used once against an average of 2, so a and
  // b belong to an under-used combination.
  const double third = 1.0 / 3.0;
  const StepUsage steps[] = {{third, 2, true}, {third, 1, true}, {third, 0, false}};
  const std::vector<double> adjusted = usage_adjusted_weights(steps, 3, 0.05);
  EXPECT_NEAR(adjusted[0], 0.308333, 1e-6);
  EXPECT_NEAR(adjusted[1], 0.358333, 1e-6);
  EXPECT_NEAR(adjusted[2], 0.383333, 1e-6);
  const std::vector<double> weights = softmax(adjusted);
  EXPECT_NEAR(weights[0], 0.3196, 1e-4);
  EXPECT_NEAR(weights[1], 0.3360, 1e-4);
  EXPECT_NEAR(weights[2], 0.3445, 1e-4);
}

// The first selection's update sees no recorded usage, so both weights stay at 0.5. Only the
// second update moves weight off the step that was used.
TEST(ProbabilityManager, OneSelectionMovesWeightToTheUnusedStep) {
  odp::ScopedRandomSeed seed(11);
  DynamicPipelineConfig config = config_of({"a", "b"}, 1, 1);
  DynamicProbabilityDistributionManager manager(config);
  const auto first = manager.select_augmentations_for_image("img-1");
  ASSERT_TRUE(first && first->size() == 1);
  const std::string used = first->front()->name;
  // Nothing used yet: the first selection's update changed nothing.
  EXPECT_EQ(weights_of(config), (std::vector<double>{0.5, 0.5}));

  ASSERT_TRUE(manager.select_augmentations_for_image("img-2"));
  for (const auto& [name, weight] : manager.get_status().current_probabilities) {
    EXPECT_NEAR(weight, name == used ? 0.4875 : 0.5125, 1e-4) << name;
  }
}

// Eight uses over four combinations give an average of 2. The three pairs used once are below it,
// so x, a, b and c are flagged; d, used 5 times, is not, and unused e is not either. Step usage
// adds up to 2*3 + 5 = 11.
TEST(ProbabilityManager, CombinationBonusIsCountedOncePerStep) {
  // Pool x, a, b, c, d, e. (x, a), (x, b), (x, c) once each and (d) five
  // times: eight uses of four combinations, an average of 2.
  UsageStatistics usage({"x", "a", "b", "c", "d", "e"});
  for (const std::vector<std::size_t>& steps :
       std::vector<std::vector<std::size_t>>{{0, 1}, {0, 2}, {0, 3}, {4}, {4}, {4}, {4}, {4}}) {
    usage.record(steps, usage.combination_of(steps));
  }
  const bool expected_flags[] = {true, true, true, true, false, false};
  std::vector<StepUsage> steps;
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(usage.in_underused_combination(i), expected_flags[i]) << i;
    steps.push_back({0.5, usage.step_usage(i), usage.in_underused_combination(i)});
  }
  EXPECT_EQ(usage.total_step_usage(), 11);
  const std::vector<double> adjusted = usage_adjusted_weights(steps, 11, 0.05);
  const double average = 11.0 / 6.0;
  // x sits in three under-used combinations yet gets the 0.025 bonus only once. Its usage of 3 is
  // set against the average of 11/6.
  EXPECT_DOUBLE_EQ(adjusted[0],
                   0.5 + 0.05 * (1 - 3 / average) + 0.025);       // three combinations, one bonus
  EXPECT_DOUBLE_EQ(adjusted[4], 0.5 + 0.05 * (1 - 5 / average));  // used, no bonus
  EXPECT_DOUBLE_EQ(adjusted[5], 0.55);                            // never used

  // Once (x, a) catches up with the average it no longer counts for a.
  usage.record(std::vector<std::size_t>{0, 1},
               usage.combination_of(std::vector<std::size_t>{0, 1}));
  // Two more uses bring (x, a) to 3, and the average becomes 10/4 = 2.5. Since 3 is not below
  // that, a loses its flag, while x keeps it through (x, b) at 1.
  usage.record(std::vector<std::size_t>{0, 1},
               usage.combination_of(std::vector<std::size_t>{0, 1}));
  EXPECT_FALSE(usage.in_underused_combination(1));
  EXPECT_TRUE(usage.in_underused_combination(0));  // (x, b) is still below
}

// The expected budgets fit the count of step combinations of size min to max, divided by ten and
// held between 10 and 100. For 12 steps that is 12+66+220 = 298, giving 29. For 20 steps it is
// 1350, which is capped at 100. For 5 steps it is 25, which is raised to 10.
TEST(ProbabilityManager, RetryBudget) {
  struct Case {
    std::size_t pool;
    std::int64_t min, max, budget;
  };
  const Case cases[] = {{5, 1, 3, 10}, {12, 1, 3, 29}, {15, 1, 3, 57},    {20, 1, 3, 100},
                        {2, 3, 5, 10}, {1, 1, 1, 10},  {200, 1, 200, 100}};
  for (const Case& c : cases) {
    DynamicPipelineConfig config = config_of(numbered_names(c.pool), c.min, c.max);
    EXPECT_EQ(DynamicProbabilityDistributionManager(config).max_attempts(), c.budget)
        << c.pool << " steps, " << c.min << " to " << c.max;
  }
  // A negative min throws ValueError, as binomial does for a negative k. A range of -1 to -2 is
  // empty, so no binomial is taken and the budget falls to 10.
  DynamicPipelineConfig negative = config_of(numbered_names(3), -1, 2);
  EXPECT_THROW(DynamicProbabilityDistributionManager{negative}, odp::ValueError);
  DynamicPipelineConfig empty_range = config_of(numbered_names(3), -1, -2);
  EXPECT_EQ(DynamicProbabilityDistributionManager(empty_range).max_attempts(), 10);
}

TEST(ProbabilityManager, StatusRightAfterConstruction) {
  DynamicPipelineConfig config = config_of({"blur", "fog"});
  DynamicProbabilityDistributionManager manager(config);
  const AugmentationProgressStatus status = manager.get_status();
  EXPECT_EQ(status.total_generated, 0);
  EXPECT_EQ(status.target_images, 50);
  EXPECT_EQ(status.progress_percentage, 0.0);
  EXPECT_TRUE(status.augmentation_usage.empty());
  EXPECT_TRUE(status.combination_usage.empty());
  EXPECT_EQ(status.current_probabilities, (NamedWeights{{"blur", 0.5}, {"fog", 0.5}}));
  EXPECT_FALSE(status.is_complete);
  EXPECT_TRUE(status.recent_combinations.empty());
  EXPECT_TRUE(status.image_usage_counts.empty());
  EXPECT_TRUE(manager.get_usage_distribution().empty());
}

// The percentage is generated/target*100: 1 of 3 gives 33.33333333333333. Only confirmed images
// count here. A target of 0 reports 0% and is complete already.
TEST(ProbabilityManager, ProgressPercentage) {
  const std::tuple<std::int64_t, int, double> cases[] = {
      {3, 1, 33.33333333333333}, {7, 3, 42.857142857142854}, {4, 4, 100.0}};
  for (const auto& [target, generated, percentage] : cases) {
    DynamicPipelineConfig config = config_of({"blur"}, 1, 1, target);
    DynamicProbabilityDistributionManager manager(config);
    for (int i = 0; i < generated; ++i) {
      ASSERT_TRUE(manager.increment_generated_count());
      manager.confirm_generated();
    }
    EXPECT_EQ(manager.get_status().progress_percentage, percentage) << generated << "/" << target;
  }
  DynamicPipelineConfig config = config_of({"blur"}, 1, 1, 0);
  DynamicProbabilityDistributionManager manager(config);
  EXPECT_EQ(manager.get_status().progress_percentage, 0.0);
  EXPECT_TRUE(manager.get_status().is_complete);
}

// Twelve selections are made, and only the last ten are kept, oldest first, so entries run img-3
// through img-12. image_usage_counts keeps every image.
TEST(ProbabilityManager, StatusKeepsTheLastTenSelectionsAndIsASnapshot) {
  odp::ScopedRandomSeed seed(5);
  DynamicPipelineConfig config = config_of({"a", "b", "c"}, 1, 2);
  DynamicProbabilityDistributionManager manager(config);
  std::vector<Combination> chosen;
  for (int i = 1; i <= 12; ++i) {
    const auto steps = manager.select_augmentations_for_image("img-" + std::to_string(i));
    ASSERT_TRUE(steps);
    Combination names;
    for (const AugmentationStep* step : *steps) names.push_back(step->name);
    std::sort(names.begin(), names.end());
    chosen.push_back(names);
  }
  const AugmentationProgressStatus status = manager.get_status();
  ASSERT_EQ(status.recent_combinations.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(status.recent_combinations[i].first, "img-" + std::to_string(i + 3));
    EXPECT_EQ(status.recent_combinations[i].second, chosen[i + 2]);
  }
  EXPECT_EQ(status.image_usage_counts.size(), 12u);
  EXPECT_EQ(status.image_usage_counts.front(), (std::pair<std::string, std::int64_t>{"img-1", 1}));

  // The status taken earlier is a copy: the thirteenth selection shows only in a new get_status
  // call.
  ASSERT_TRUE(manager.select_augmentations_for_image("img-13"));
  EXPECT_EQ(status.image_usage_counts.size(), 12u);
  EXPECT_EQ(manager.get_status().image_usage_counts.size(), 13u);
}

// blur's single entry sits where blur first appears, but it reports 0.7, the value written into
// the later blur step after construction. fog keeps 1/3, the clamped softmax for three steps.
TEST(ProbabilityManager, RepeatedNameReportsOneWeightAtItsFirstPlace) {
  DynamicPipelineConfig config = config_of({"blur", "fog", "blur"});
  DynamicProbabilityDistributionManager manager(config);
  config.augmentation_pool[2].dynamic_prob = 0.7;
  EXPECT_EQ(manager.get_status().current_probabilities,
            (NamedWeights{{"blur", 0.7}, {"fog", 1.0 / 3.0}}));
}

// Shares are percentages of total step usage: a was used 3 times of 4, giving 75. With min=max=3
// and three steps, one selection uses each step once, giving 33.33333333333333 each.
TEST(ProbabilityManager, UsageDistribution) {
  UsageStatistics usage({"a", "b"});
  for (const std::size_t step : {0, 1, 0, 0}) {
    const std::vector<std::size_t> steps{step};
    usage.record(steps, usage.combination_of(steps));
  }
  EXPECT_EQ(usage.usage_distribution(), (NamedWeights{{"a", 75.0}, {"b", 25.0}}));

  DynamicPipelineConfig config = config_of({"a", "b", "c"}, 3, 3);
  DynamicProbabilityDistributionManager manager(config);
  ASSERT_TRUE(manager.select_augmentations_for_image("img"));
  for (const auto& [name, share] : manager.get_usage_distribution()) {
    EXPECT_EQ(share, 33.33333333333333) << name;
  }
}

// The forms follow Python tuple, dict and list syntax, so a one-name combination gets a trailing
// comma, as in ('blur',).
TEST(ProbabilityManager, TextForms) {
  EXPECT_EQ(text_form(Combination{}), "()");
  EXPECT_EQ(text_form(Combination{"blur"}), "('blur',)");
  EXPECT_EQ(text_form(Combination{"blur", "fog"}), "('blur', 'fog')");
  EXPECT_EQ(text_form(CombinationCounts{{{"blur"}, 2}, {{"blur", "fog"}, 1}}),
            "{('blur',): 2, ('blur', 'fog'): 1}");
  EXPECT_EQ(text_form(NamedWeights{{"a", 75.0}, {"b", 25.0}}), "{'a': 75.0, 'b': 25.0}");
  EXPECT_EQ(text_form(NamedCounts{{"a", 3}}), "{'a': 3}");
  EXPECT_EQ(text_form(RecentCombinations{{"img-1", {"blur"}}, {"img-2", {}}}),
            "[('img-1', ('blur',)), ('img-2', ())]");
}

TEST(WeightMath, SoftmaxClampAndBinomial) {
  // exp(1000) alone would overflow a double, yet the result is exactly 0.5 each, so large equal
  // inputs stay usable.
  EXPECT_EQ(softmax(std::vector<double>{1000.0, 1000.0}), (std::vector<double>{0.5, 0.5}));
  EXPECT_TRUE(softmax(std::vector<double>{}).empty());
  EXPECT_DOUBLE_EQ(clamp_weight(0.95, 0.1, 0.9), 0.9);
  EXPECT_DOUBLE_EQ(clamp_weight(0.05, 0.1, 0.9), 0.1);
  EXPECT_DOUBLE_EQ(clamp_weight(0.5, 0.3, 0.2), 0.3);

  // binomial returns 0 when k exceeds n. C(66, 33) still fits in int64. C(100, 50) does not, and
  // it saturates at the int64 maximum instead of wrapping. A negative k throws ValueError.
  EXPECT_EQ(binomial(5, 2), 10);
  EXPECT_EQ(binomial(20, 3), 1140);
  EXPECT_EQ(binomial(3, 5), 0);
  EXPECT_EQ(binomial(7, 0), 1);
  EXPECT_EQ(binomial(66, 33), 7219428434016265740);
  EXPECT_EQ(binomial(100, 50), std::numeric_limits<std::int64_t>::max());
  EXPECT_THROW(binomial(5, -1), odp::ValueError);
}

// The draw value is scaled by the weight total, 4 here, and walked over the running sums 0, 1, 4.
// So 0.2499*4 < 1 picks index 1, while 0.25*4 = 1 moves on to index 2.
TEST(WeightMath, WeightedDraw) {
  const std::vector<double> weights{0.0, 1.0, 3.0};
  EXPECT_EQ(weighted_index(weights, 0.0), 1u);  // a zero weight is never drawn
  EXPECT_EQ(weighted_index(weights, 0.2499), 1u);
  EXPECT_EQ(weighted_index(weights, 0.25), 2u);
  EXPECT_EQ(weighted_index(weights, std::nextafter(1.0, 0.0)), 2u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // All-zero, negative, NaN or infinite weights and an empty list each throw ValueError rather
  // than returning an index.
  for (const std::vector<double>& bad :
       std::vector<std::vector<double>>{{0.0, 0.0}, {-1.0, 0.5}, {nan, 1.0}, {inf, 1.0}, {}}) {
    EXPECT_THROW(weighted_index(bad, 0.5), odp::ValueError);
  }
}
