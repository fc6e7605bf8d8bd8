/*
 * Looks up an entry's "aug_name" in the fixed table and builds the matching class from the
 * strategies package, passing the rest of the entry as its parameters.
 */
#include "augment_lite/strategy_factory.hpp"

#include "augment_support/strategies.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_lite {

std::unique_ptr<ImageAugmentationStrategy> AugmentationStrategyFactory::create_strategy(
    const Json& aug_config) {
  require_type(aug_config.is_object(), "an augmentation entry", "a JSON object");
  const auto found = aug_config.find("aug_name");
  const Json name = found == aug_config.end() ? Json() : *found;
  // A missing name becomes null and, like a number or boolean, falls through the loop to the
  // ValueError; only a list or object raises TypeError here.
  if (name.is_structured()) {
    throw TypeError("an augmentation name must be text, not " + to_text(name));
  }
  for (const LiteStrategyName& row : STRATEGIES) {
    if (name.is_string() && name.get_ref<const std::string&>() == row.name) {
      // A copy, so the caller's entry keeps its "aug_name".
      Json keywords = aug_config;
      keywords.erase("aug_name");
      return augment_support::strategies::create_by_class_name(row.class_name, keywords);
    }
  }
  throw ValueError("Unknown augmentation strategy: " + to_text(name));
}

}  // namespace orvane_data_processing::augment_lite
