// The factory: exact registry names, keyword parameters and their errors.

#include "augment_stream/strategy_factory.hpp"

#include <gtest/gtest.h>

#include "augment_support/strategies.hpp"
#include "core/errors.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_stream;

namespace {

// params defaults to an empty object, matching a pool entry written as {"name": {}}.
AugmentationStep step(std::string name, Json params = Json::object()) {
  return {std::move(name), std::move(params)};
}

// Returns the exception message, or "no failure" when creation succeeds, so the test can compare
// exact text.
std::string failure_of(const AugmentationStep& aug_step) {
  try {
    AugmentationStrategyFactory::create_strategy(aug_step);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no failure";
}

}  // namespace

// Lookup is by exact registry name: case, trailing spaces and the empty name all fail. flip is
// registered, but mirror_flip, the name of its class's namespace, is not.
TEST(StrategyFactory, UnknownNamesFail) {
  for (const char* name :
       {"Blur", "BLUR", "mirror_flip", "vertical_flip", "rotation", "", "blur "}) {
    EXPECT_THROW(AugmentationStrategyFactory::create_strategy(step(name)), odp::ValueError) << name;
    EXPECT_EQ(failure_of(step(name)), std::string("Unknown augmentation strategy: ") + name);
  }
}

TEST(StrategyFactory, BuildsTheRegisteredClassWithItsParameters) {
  // With no parameters the constructor defaults apply, such as alpha_coef 0.1.
  const auto fog = AugmentationStrategyFactory::create_strategy(step("fog"));
  const auto* fog_strategy = dynamic_cast<const odp::fog::FogAugmentation*>(fog.get());
  ASSERT_NE(fog_strategy, nullptr);
  EXPECT_EQ(fog_strategy->transform()[0].param("alpha_coef"), 0.1);  // the default

  // The parameters reach the constructor as keywords: blur_limit 9 shows in the transform's repr.
  // create_strategy takes the step without altering its params.
  const AugmentationStep blur_step = step("blur", {{"blur_limit", 9}});
  const auto blur = AugmentationStrategyFactory::create_strategy(blur_step);
  const auto* blur_strategy = dynamic_cast<const odp::blur::BlurAugmentation*>(blur.get());
  ASSERT_NE(blur_strategy, nullptr);
  EXPECT_NE(blur_strategy->transform()[0].repr().find("9"), std::string::npos);
  EXPECT_EQ(blur_step.params, Json({{"blur_limit", 9}}));  // the step is not changed

  EXPECT_NE(dynamic_cast<const odp::mirror_flip::MirrorFlipAugmentation*>(
                AugmentationStrategyFactory::create_strategy(step("flip")).get()),
            nullptr);
  // Each call builds a fresh object, even for the same step.
  EXPECT_NE(AugmentationStrategyFactory::create_strategy(blur_step).get(), blur.get());
}

// A non-integer blur_limit and an unaccepted flake_size for snow both come out of the constructor
// as TypeError, without being rewrapped.
TEST(StrategyFactory, ConstructorErrorsPassThrough) {
  EXPECT_THROW(AugmentationStrategyFactory::create_strategy(step("blur", {{"blur_limit", 9.5}})),
               odp::TypeError);
  EXPECT_THROW(AugmentationStrategyFactory::create_strategy(step("snow", {{"flake_size", 3}})),
               odp::TypeError);
}

TEST(StrategyFactory, ParametersAsPairs) {
  // Parameters may also be a list of [name, value] pairs, and an empty list means no parameters.
  const auto blur = AugmentationStrategyFactory::create_strategy(
      step("blur", Json::array({Json::array({"blur_limit", 9})})));
  const auto* blur_strategy = dynamic_cast<const odp::blur::BlurAugmentation*>(blur.get());
  ASSERT_NE(blur_strategy, nullptr);
  EXPECT_NE(blur_strategy->transform()[0].repr().find("9"), std::string::npos);
  EXPECT_NO_THROW(AugmentationStrategyFactory::create_strategy(step("blur", Json::array())));

  // Any other shape throws TypeError: elements that are not two-element lists, a name that is not
  // text, null, a string or a number.
  const Json bad_params[] = {
      Json::array({1, 2}),                         // elements are not pairs
      Json::array({Json::array({"blur_limit"})}),  // one value
      Json::array({Json::array({"blur_limit", 9, 1})}),
      Json::array({Json::array({5, 9})}),  // a name that is not text
      Json(),                              // no value at all
      Json("blur_limit=9"),
      Json(3),
  };
  for (const Json& params : bad_params) {
    EXPECT_THROW(AugmentationStrategyFactory::create_strategy(step("blur", params)), odp::TypeError)
        << params.dump();
  }
}
