// The request model, Base64 and strategy names, without a server.

#include <gtest/gtest.h>

#include "augment_api_core/augmentation_request.hpp"
#include "augment_api_core/base64.hpp"
#include "augment_api_v2/augment_api_v2.hpp"
#include "augment_support/strategy_registry.hpp"
#include "core/errors.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_api_core;

namespace {

// Each row names a strategy and the class it must resolve to. Letter case is free, and single
// underscores between words may be dropped or kept. A hyphen, a space, a doubled or leading
// underscore, or the empty string must resolve to nothing. "ImpulseNoise" shows that a name can
// resolve to a class whose own name differs.
TEST(StrategyNames, ResolveCaseFreeAndWithoutUnderscoresOnly) {
  const struct {
    const char* name;
    const char* class_name;  // nullptr: resolves to nothing
  } cases[] = {
      {"HSV", "HueSaturationValueAugmentation"},
      {"hsv", "HueSaturationValueAugmentation"},
      {"DimLight", "DimLightSimulationAugmentation"},
      {"dimlight", "DimLightSimulationAugmentation"},
      {"DIM_LIGHT", "DimLightSimulationAugmentation"},
      {"ImpulseNoise", "SaltAndPepperNoiseAugmentation"},
      {"dim-light", nullptr},
      {"dim light", nullptr},
      {"dim__light", nullptr},
      {"_dim_light", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* entry = odp::augment_api_v2::resolve_strategy(c.name);
    // A nullptr class_name in the table means the lookup must find no entry at all.
    if (c.class_name == nullptr) {
      EXPECT_EQ(entry, nullptr);
    } else {
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->class_name, c.class_name);
    }
  }
  // create_strategy refuses a name that resolve_strategy would not find by throwing ValueError.
  // The message repeats the name exactly as given, capitals and hyphen included.
  try {
    odp::augment_api_v2::create_strategy("Dim-Light", Json::object());
    FAIL() << "resolved";
  } catch (const odp::ValueError& error) {
    EXPECT_STREQ(error.what(), "Unknown augmentation strategy: Dim-Light");
  }
}

TEST(Base64, SkipsForeignCharactersAndRequiresPadding) {
  EXPECT_EQ(decode_base64("aGVsbG8="), "hello");
  // Carriage returns and newlines between groups are skipped, so text broken into lines decodes
  // like the unbroken text.
  EXPECT_EQ(decode_base64("aGVs\r\nbG8=\n"), "hello");
  // Eight characters with no padding are two full groups, so they decode to six bytes.
  EXPECT_EQ(decode_base64("aGVsbG8h"), "hello!");
  EXPECT_EQ(decode_base64("aGk="), "hi");
  EXPECT_EQ(decode_base64("aA=="), "h");
  EXPECT_EQ(decode_base64(""), "");
  // Each of these must throw ValueError: a length that is not a multiple of four, three pad
  // characters, text after the padding, or padding alone.
  for (const char* bad : {"aGVsbG8", "aA=", "a===", "aA==aA==", "="}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(decode_base64(bad), odp::ValueError);
  }
}

// The body carries no image_url and no image_bboxes. The model leaves image_url empty and gives
// image_bboxes an empty array.
TEST(RequestModel, KeepsFieldsAndDefaults) {
  const AugmentationRequest request = parse_augmentation_request(
      R"({"upload_url": "http://h/u?sig=1", "augmentation_configs": {"b": {}, "a": {"x": 1}}})");
  EXPECT_FALSE(request.image_url);
  EXPECT_EQ(request.image_bboxes, Json::array());
  // augmentation_configs keeps the order the body gave, "b" before "a", rather than sorting keys.
  EXPECT_EQ(request.augmentation_configs.begin().key(), "b");  // order kept
  // The log text drops the query ("?sig=1") from upload_url and prints the fields with None and
  // quoted strings.
  EXPECT_EQ(request_log_text(request),
            "image_url=None image_base64=None upload_url='http://h/u' image_bboxes=[] "
            "augmentation_configs={'b': {}, 'a': {'x': 1}}");
}

// One parse collects three errors in field order: image_url of the wrong type, upload_url missing,
// and a boolean at index 3 of the first box. Each loc starts with "body", and array positions
// appear as numbers.
TEST(RequestModel, ReportsEveryFieldErrorAtOnce) {
  try {
    parse_augmentation_request(R"({"image_url": 3, "image_bboxes": [[1, 2, 3, true]]})");
    FAIL() << "accepted";
  } catch (const RequestValidationError& error) {
    const Json& errors = error.errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0]["loc"], Json::array({"body", "image_url"}));
    EXPECT_EQ(errors[1]["loc"], Json::array({"body", "upload_url"}));
    EXPECT_EQ(errors[1]["type"], "value_error.missing");
    EXPECT_EQ(errors[2]["loc"], Json::array({"body", "image_bboxes", 0, 3}));
  }
}

}  // namespace
