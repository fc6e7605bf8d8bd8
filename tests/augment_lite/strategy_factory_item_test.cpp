// The registry of the reduced engine and its item wrapper: names, keyword
// parameters and their errors; id and URL fallbacks; key order of updates.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "augment_lite/dataset_item.hpp"
#include "augment_lite/strategy_factory.hpp"
#include "augment_support/strategies.hpp"
#include "core/errors.hpp"

namespace odp = orvane_data_processing;
namespace strategies = odp::augment_support::strategies;
using odp::Json;
using odp::augment_lite::AugmentationStrategyFactory;
using odp::augment_lite::DatasetItem;

namespace {

// Turns the two library error types into prefixed text. It returns "no failure" when the build
// succeeds, and any other exception type propagates.
std::string failure_of(const Json& entry) {
  try {
    AugmentationStrategyFactory::create_strategy(entry);
  } catch (const odp::ValueError& error) {
    return std::string("ValueError: ") + error.what();
  } catch (const odp::TypeError& error) {
    return std::string("TypeError: ") + error.what();
  }
  return "no failure";
}

}  // namespace

// The registry has nine names in a fixed order, and several names share a class.
TEST(LiteStrategyFactory, NineNamesBuildSixClasses) {
  const std::pair<const char*, const std::type_info&> expected[] = {
      {"blur", typeid(strategies::BlurAugmentation)},
      {"tone_adjust", typeid(strategies::ToneAdjustAugmentation)},
      {"mirror_flip", typeid(strategies::MirrorFlipAugmentation)},
      {"vertical_flip", typeid(strategies::MirrorFlipAugmentation)},  // left-right, as peers expect
      {"rotation", typeid(strategies::AffineWarpAugmentation)},
      {"affine_warp", typeid(strategies::AffineWarpAugmentation)},
      {"chroma_jitter", typeid(strategies::ChromaJitterAugmentation)},
      {"flip", typeid(strategies::MirrorFlipAugmentation)},
      {"hsv", typeid(strategies::HueSaturationValueAugmentation)},
  };
  // Both the number of names and their row order must match the table.
  ASSERT_EQ(AugmentationStrategyFactory::STRATEGIES.size(), std::size(expected));
  for (std::size_t row = 0; row < std::size(expected); ++row) {
    const auto& [name, type] = expected[row];
    EXPECT_EQ(AugmentationStrategyFactory::STRATEGIES[row].name, name);
    // An entry with only a name builds the strategy with its default parameters.
    const auto strategy = AugmentationStrategyFactory::create_strategy({{"aug_name", name}});
    ASSERT_NE(strategy, nullptr) << name;
    // typeid of the dereferenced pointer gives the dynamic type, so a wrong subclass is detected.
    EXPECT_EQ(typeid(*strategy), type) << name;
  }
}

TEST(LiteStrategyFactory, NamesMatchExactlyAndFailuresNameTheirValue) {
  // Names must match exactly, including case and spaces. A missing or null name is shown as None,
  // and true as True. A non-text name or an entry that is not an object raises TypeError instead
  // of ValueError.
  const std::pair<Json, std::string> cases[] = {
      {Json{{"aug_name", "Blur"}}, "ValueError: Unknown augmentation strategy: Blur"},
      {Json{{"aug_name", " blur"}}, "ValueError: Unknown augmentation strategy:  blur"},
      {Json{{"aug_name", "fog"}}, "ValueError: Unknown augmentation strategy: fog"},
      {Json{{"blur_limit", 3}}, "ValueError: Unknown augmentation strategy: None"},
      {Json{{"aug_name", nullptr}}, "ValueError: Unknown augmentation strategy: None"},
      {Json{{"aug_name", 5}}, "ValueError: Unknown augmentation strategy: 5"},
      {Json{{"aug_name", true}}, "ValueError: Unknown augmentation strategy: True"},
      {Json{{"aug_name", Json::array({"blur"})}},
       "TypeError: an augmentation name must be text, not ['blur']"},
      {Json::array({"blur"}), "TypeError: an augmentation entry must be a JSON object"},
      {Json("blur"), "TypeError: an augmentation entry must be a JSON object"},
  };
  for (const auto& [entry, failure] : cases) {
    EXPECT_EQ(failure_of(entry), failure) << entry.dump();
  }
}

TEST(LiteStrategyFactory, OtherKeysAreKeywordsOfTheClass) {
  // Every key besides aug_name is passed to the class as a keyword parameter.
  const Json entry = {{"aug_name", "blur"}, {"blur_limit", 7}};
  const auto blur = AugmentationStrategyFactory::create_strategy(entry);
  const auto* built = dynamic_cast<const strategies::BlurAugmentation*>(blur.get());
  ASSERT_NE(built, nullptr);
  // The built transform's repr must mention the blur_limit of 7.
  EXPECT_NE(built->transform().repr().find("7"), std::string::npos) << built->transform().repr();
  // Building reads the entry without removing aug_name or changing anything else.
  EXPECT_EQ(entry, Json({{"aug_name", "blur"}, {"blur_limit", 7}}));  // not changed
  // Each call builds a new instance. Nothing is cached by entry.
  EXPECT_NE(AugmentationStrategyFactory::create_strategy(entry).get(), blur.get());

  // The constructor's own refusals pass on.
  EXPECT_EQ(failure_of({{"aug_name", "blur"}, {"blur_limit", 7.5}}).rfind("TypeError: ", 0), 0u);
  EXPECT_EQ(failure_of({{"aug_name", "flip"}, {"fog_coef", 1}}).rfind("TypeError: ", 0), 0u);
}

// "_id" is used when it is truthy. An empty string, null or 0 falls back to "id". fileLocation is
// preferred over download_url in the same way.
TEST(LiteDatasetItem, IdAndAddressesFallBackByTruthiness) {
  struct Case {
    Json record;
    Json id;
    Json download_url;
  };
  const Case cases[] = {
      {{{"_id", "a"}, {"id", "b"}}, "a", nullptr},
      {{{"_id", ""}, {"id", "b"}}, "b", nullptr},
      {{{"_id", nullptr}, {"id", "b"}}, "b", nullptr},
      {{{"_id", 0}, {"id", 7}}, 7, nullptr},
      {{{"_id", 12}}, 12, nullptr},
      {{{"other", 1}}, nullptr, nullptr},
      {{{"fileLocation", "f"}, {"download_url", "d"}}, nullptr, "f"},
      {{{"fileLocation", ""}, {"download_url", "d"}}, nullptr, "d"},
      {{{"download_url", "d"}}, nullptr, "d"},
  };
  for (const Case& test : cases) {
    const DatasetItem item(test.record);
    EXPECT_EQ(item.id(), test.id) << test.record.dump();
    EXPECT_EQ(item.download_url(), test.download_url) << test.record.dump();
    // Reading the id and URLs leaves the record unchanged.
    EXPECT_EQ(item.get_json_data(), test.record);
  }
  EXPECT_EQ(DatasetItem(Json{{"id", "x"}}).id_text(), "x");
  // With no id at all, the text form is "None".
  EXPECT_EQ(DatasetItem(Json::object()).id_text(), "None");
}

TEST(LiteDatasetItem, StepsAndUploadAddressAsTheRecordHoldsThem) {
  EXPECT_EQ(DatasetItem(Json::object()).augmentations(), Json::array());
  // An explicit null step list stays null. Only a missing key becomes an empty list.
  EXPECT_TRUE(DatasetItem(Json{{"augmentations", nullptr}}).augmentations().is_null());
  const Json steps = Json::array({Json{{"aug_name", "blur"}}});
  EXPECT_EQ(DatasetItem(Json{{"augmentations", steps}}).augmentations(), steps);
  EXPECT_EQ(DatasetItem(Json{{"upload_url", "u"}}).upload_url(), "u");
  EXPECT_TRUE(DatasetItem(Json::object()).upload_url().is_null());
  EXPECT_TRUE(DatasetItem(Json::object()).image() == nullptr);

  // Any record that is not a JSON object throws TypeError.
  for (const Json& not_a_record : {Json::array({1}), Json(), Json("x"), Json(3)}) {
    EXPECT_THROW(DatasetItem{not_a_record}, odp::TypeError) << not_a_record.dump();
  }
}

TEST(LiteDatasetItem, UpdatesKeepTheKeysInPlace) {
  DatasetItem item(Json{{"_id", "a"}, {"bboxes", Json::array()}, {"width", 1}});
  // An empty update changes neither the values nor the key order.
  item.update_json_fields(Json::object());
  EXPECT_EQ(item.get_json_data().dump(), R"({"_id":"a","bboxes":[],"width":1})");
  // Existing keys are updated in place, and the new key upload_status goes at the end, as the dump
  // below shows.
  item.update_json_fields(
      {{"width", 64}, {"upload_status", "completed"}, {"bboxes", {{1, 2, 3, 4}}}});
  EXPECT_EQ(item.get_json_data().dump(),
            R"({"_id":"a","bboxes":[[1,2,3,4]],"width":64,"upload_status":"completed"})");
  EXPECT_EQ(item.id(), "a");
  // An update that is not an object throws TypeError.
  EXPECT_THROW(item.update_json_fields(Json::array()), odp::TypeError);

  EXPECT_FALSE(item.failed());
  // mark_failed sets both upload_status and upload_error.
  item.mark_failed("HTTP 404");
  EXPECT_TRUE(item.failed());
  EXPECT_EQ(item.get_json_data()["upload_status"], "failed");
  EXPECT_EQ(item.get_json_data()["upload_error"], "HTTP 404");
}
