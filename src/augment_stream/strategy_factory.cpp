/*
 * Looks up a step's registered constructor by exact name and hands it keyword parameters. An
 * object is taken as it is, and a list of [name, value] pairs is turned into an object first.
 */
#include "augment_stream/strategy_factory.hpp"

#include "augment_support/strategy_registry.hpp"
#include "augment_support/transforms/declaration.hpp"
#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {

namespace {

using augment_transforms::json_type_name;

// A list of [name, value] pairs as keywords; a later pair of one name wins.
Json keywords_from_pairs(const Json& pairs) {
  Json keywords = Json::object();
  // Each element is checked in turn, and the first bad one throws with its index: in [["a", 1],
  // ["b"]], element #1 has length 1.
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const Json& pair = pairs[i];
    const std::string element = "parameter sequence element #" + std::to_string(i);
    if (!pair.is_array()) {
      throw odp::TypeError("cannot convert " + element + " to a sequence: " + json_type_name(pair));
    }
    if (pair.size() != 2) {
      throw odp::TypeError(element + " has length " + std::to_string(pair.size()) +
                           "; 2 is required");
    }
    if (!pair[0].is_string()) {
      throw odp::TypeError("keywords must be strings, not " + json_type_name(pair[0]));
    }
    // [["a", 1], ["a", 2]] gives {"a": 2}.
    keywords[pair[0].get<std::string>()] = pair[1];
  }
  return keywords;
}

}  // namespace

std::unique_ptr<ImageAugmentationStrategy> AugmentationStrategyFactory::create_strategy(
    const AugmentationStep& step) {
  const auto* entry = augment_support::find_registered_strategy(step.name);
  if (entry == nullptr) throw odp::ValueError("Unknown augmentation strategy: " + step.name);
  if (step.params.is_object()) return entry->create(step.params);
  // An empty list gives no keywords; null, numbers and strings fall through to the TypeError
  // below.
  if (step.params.is_array()) return entry->create(keywords_from_pairs(step.params));
  throw odp::TypeError("augmentation parameters must be an object or a list of pairs, not " +
                       json_type_name(step.params));
}

}  // namespace orvane_data_processing::augment_stream
