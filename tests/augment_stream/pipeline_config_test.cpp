// The chain parser: defaults, pool entries, and the kinds it refuses.

#include "augment_stream/pipeline_config.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_stream;

namespace {

// Parses the text to Json and passes only the record, so both versions take the parser's own
// defaults, which the first test shows to be v1.0 and v1.1.
DynamicPipelineConfig parse(std::string_view text) {
  return parse_dynamic_pipeline_config(odp::parse_json(text));
}

}  // namespace

TEST(ChainParser, EmptyRecordTakesEveryDefault) {
  // Both versions are passed here and come back unchanged, while every other field takes its
  // default from an empty object.
  const DynamicPipelineConfig config = parse_dynamic_pipeline_config(Json::object(), "v2", "v3");
  EXPECT_EQ(config.total_new_images, 0);
  EXPECT_TRUE(config.augmentation_pool.empty());
  EXPECT_EQ(config.augmentation_id, "");
  EXPECT_EQ(config.dataset_id, "");
  EXPECT_EQ(config.min_augmentations_per_image, 1);
  EXPECT_EQ(config.max_augmentations_per_image, 3);
  EXPECT_EQ(config.source_version, "v2");
  EXPECT_EQ(config.target_version, "v3");
  EXPECT_DOUBLE_EQ(config.prob_adjust_step, 0.05);
  EXPECT_DOUBLE_EQ(config.prob_min, 0.1);
  EXPECT_DOUBLE_EQ(config.prob_max, 0.9);

  const DynamicPipelineConfig defaults = parse("{}");
  EXPECT_EQ(defaults.source_version, "v1.0");
  EXPECT_EQ(defaults.target_version, "v1.1");
}

// The keys mix three spellings: TotalNewImages, camel case, and dataset_id. An unknown key such as
// "ignored" is passed over without error. probMin 0 and probMax 1 are JSON integers, yet they are
// read into the double fields.
TEST(ChainParser, ReadsEveryKey) {
  const DynamicPipelineConfig config = parse(R"({
    "TotalNewImages": 500, "augmentationId": "aug-1", "dataset_id": "ds-1",
    "augmentationPool": [{"blur": {"blur_limit": 7}}, {"flip": {}}],
    "minAugmentationsPerImage": 2, "maxAugmentationsPerImage": 2,
    "probAdjustStep": 0.1, "probMin": 0, "probMax": 1, "ignored": true})");
  EXPECT_EQ(config.total_new_images, 500);
  EXPECT_EQ(config.augmentation_id, "aug-1");
  EXPECT_EQ(config.dataset_id, "ds-1");
  ASSERT_EQ(config.augmentation_pool.size(), 2u);
  EXPECT_EQ(config.augmentation_pool[0].name, "blur");
  EXPECT_EQ(config.augmentation_pool[0].params, Json({{"blur_limit", 7}}));
  EXPECT_EQ(config.augmentation_pool[1].name, "flip");
  EXPECT_EQ(config.min_augmentations_per_image, 2);
  EXPECT_EQ(config.max_augmentations_per_image, 2);
  EXPECT_DOUBLE_EQ(config.prob_adjust_step, 0.1);
  EXPECT_DOUBLE_EQ(config.prob_min, 0.0);
  EXPECT_DOUBLE_EQ(config.prob_max, 1.0);
}

// The chain is parsed as a const Json, and its blur entry still holds prob 0.2 afterwards, so the
// parser copies what it keeps. The step's params lose prob. dynamic_prob stays at the step default
// of 0.5 rather than taking 0.2.
TEST(ChainParser, DropsProbFromTheStepAndKeepsItInTheChain) {
  const Json chain =
      odp::parse_json(R"({"augmentationPool": [{"blur": {"blur_limit": 3, "prob": 0.2}}]})");
  const DynamicPipelineConfig config = parse_dynamic_pipeline_config(chain);
  ASSERT_EQ(config.augmentation_pool.size(), 1u);
  const AugmentationStep& step = config.augmentation_pool[0];
  EXPECT_EQ(step.name, "blur");
  EXPECT_EQ(step.params, Json({{"blur_limit", 3}}));
  EXPECT_DOUBLE_EQ(step.dynamic_prob, 0.5);
  EXPECT_FALSE(step.is_random_params);
  EXPECT_EQ(chain["augmentationPool"][0]["blur"]["prob"], 0.2);
}

TEST(ChainParser, PoolEntries) {
  // Only one step comes from an entry with two keys, and it is named fog; snow is dropped.
  const DynamicPipelineConfig two_keys =
      parse(R"({"augmentationPool": [{"fog": {}, "snow": {}}]})");
  ASSERT_EQ(two_keys.augmentation_pool.size(), 1u);
  EXPECT_EQ(two_keys.augmentation_pool[0].name, "fog");
  EXPECT_EQ(two_keys.augmentation_pool[0].params, Json::object());

  // Repeated names stay as separate steps in order, and unknown names still parse. The second
  // flip's params become an empty object once prob is removed.
  const DynamicPipelineConfig twice =
      parse(R"({"augmentationPool": [{"flip": {}}, {"flip": {"prob": 1}}, {"no_such": {}}]})");
  ASSERT_EQ(twice.augmentation_pool.size(), 3u);
  EXPECT_EQ(twice.augmentation_pool[0].name, "flip");
  EXPECT_EQ(twice.augmentation_pool[1].name, "flip");
  EXPECT_EQ(twice.augmentation_pool[1].params, Json::object());
  EXPECT_EQ(twice.augmentation_pool[2].name, "no_such");

  // A list of parameters is kept for the factory to judge.
  const DynamicPipelineConfig listed = parse(R"({"augmentationPool": [{"rain": [1, 2]}]})");
  EXPECT_EQ(listed.augmentation_pool.at(0).params, Json::array({1, 2}));
}

// An empty object, an empty string and an empty array each stand for a pool with no steps.
TEST(ChainParser, EmptyStandInsForThePool) {
  for (const char* pool : {"{}", "\"\"", "[]"}) {
    EXPECT_TRUE(
        parse(std::string(R"({"augmentationPool": )") + pool + "}").augmentation_pool.empty())
        << pool;
  }
}

// Each record must raise TypeError with the named key in its message. For a bad parameter value
// that is the step name (rain). For a non-object pool entry it is "augmentationPool entry", and
// for a top-level array it is "augmentation chain". The integer fields refuse 5.0 even though its
// value is whole.
TEST(ChainParser, RefusesValuesOfTheWrongKind) {
  struct Case {
    const char* record;
    const char* named;
  };
  const Case cases[] = {
      {R"({"augmentationPool": 5})", "augmentationPool"},
      {R"({"augmentationPool": null})", "augmentationPool"},
      {R"({"augmentationPool": {"blur": {}}})", "augmentationPool"},
      {R"({"augmentationPool": [{"rain": null}]})", "rain"},
      {R"({"augmentationPool": [{"rain": 3}]})", "rain"},
      {R"({"augmentationPool": [{"rain": "heavy"}]})", "rain"},
      {R"({"augmentationPool": ["blur"]})", "augmentationPool entry"},
      {R"({"TotalNewImages": "5"})", "TotalNewImages"},
      {R"({"TotalNewImages": null})", "TotalNewImages"},
      {R"({"TotalNewImages": 5.0})", "TotalNewImages"},
      {R"({"augmentationId": 7})", "augmentationId"},
      {R"({"dataset_id": null})", "dataset_id"},
      {R"({"minAugmentationsPerImage": true})", "minAugmentationsPerImage"},
      {R"({"maxAugmentationsPerImage": 2.5})", "maxAugmentationsPerImage"},
      {R"({"probAdjustStep": "0.05"})", "probAdjustStep"},
      {R"({"probMin": null})", "probMin"},
      {R"({"probMax": false})", "probMax"},
      {R"([])", "augmentation chain"},
  };
  for (const Case& c : cases) {
    try {
      parse(c.record);
      // ADD_FAILURE records the failure without leaving the loop, so every case is still tried.
      ADD_FAILURE() << c.record << " parsed";
    } catch (const odp::TypeError& error) {
      EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos)
          << c.record << ": " << error.what();
    }
  }
  // An entry object with no key has no name to give a step, and it fails with ValueError rather
  // than TypeError.
  EXPECT_THROW(parse(R"({"augmentationPool": [{}]})"), odp::ValueError);
}

TEST(ChainParser, VersionThatIsNotTextFailsBeforeTheRecordIsRead) {
  // The record would fail too; the version is named.
  try {
    // The record is an array and the target version is the number 2, so both are wrong. The
    // message names target_dataset_version, which shows the versions are checked before the
    // record.
    parse_dynamic_pipeline_config(Json::array(), "v1.0", 2);
    FAIL() << "parsed";
  } catch (const odp::TypeError& error) {
    EXPECT_NE(std::string(error.what()).find("target_dataset_version"), std::string::npos);
  }
  EXPECT_THROW(parse_dynamic_pipeline_config(Json::object(), nullptr), odp::TypeError);
}

TEST(ChainParser, TextFormListsEveryFieldInOrder) {
  const DynamicPipelineConfig config = parse(
      R"({"TotalNewImages": 500, "augmentationId": "a1", "dataset_id": "d1",
          "augmentationPool": [{"blur": {"blur_limit": 7}}]})");
  // The text form copies Python repr style, with single-quoted strings and False. Fields appear in
  // declaration order with their defaults filled in.
  EXPECT_EQ(to_string(config),
            "DynamicPipelineConfig(total_new_images=500, augmentation_pool=[AugmentationStep("
            "name='blur', params={'blur_limit': 7}, dynamic_prob=0.5, is_random_params=False)], "
            "augmentation_id='a1', dataset_id='d1', min_augmentations_per_image=1, "
            "max_augmentations_per_image=3, source_version='v1.0', target_version='v1.1', "
            "prob_adjust_step=0.05, prob_min=0.1, prob_max=0.9)");

  std::vector<std::string> names;
  // The callback is a generic lambda because for_each_field hands values of different types; only
  // the names are gathered here.
  config.for_each_field([&](std::string_view name, const auto&) { names.emplace_back(name); });
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "total_new_images", "augmentation_pool", "augmentation_id", "dataset_id",
                "min_augmentations_per_image", "max_augmentations_per_image", "source_version",
                "target_version", "prob_adjust_step", "prob_min", "prob_max"}));
}
