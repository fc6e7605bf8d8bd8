#pragma once
// The dynamic augmentation job's chains in the engine's shape, and the
// fixed Kafka settings of the demonstration runners.
//
// Input (the job parameter `augmentation_dict`):
//   {"dataset_id", "augmentationID", "augChains": [{"NumImagesToGenerate",
//    "Operations": [{"Name", "Params"}]}]}
// Output, one record per chain, keys in this order:
//   {"TotalNewImages", "augmentationId", "dataset_id",
//    "minAugmentationsPerImage": 1, "maxAugmentationsPerImage": <pool size>,
//    "augmentationPool": [{<Name>: <Params>}]}

#include "core/json.hpp"

namespace orvane_data_processing::augment_runner {

// The id inside ObjectID("...") when `aug_id` is text of that form; any
// other value unchanged (a number stays a number).
Json clean_augmentation_id(const Json& aug_id);

// {<Name>: <Params>} of one operation; a new empty object when Params is
// absent. KeyError without Name; TypeError for an operation that is not an
// object.
Json map_operation_to_pool_format(const Json& operation);

// One chain record per element of `augChains`, in order; the top-level id
// (unwrapped, "unknown" when absent) and dataset id ("" when absent) go into
// every record. The input is not changed; any failure fails the whole
// conversion (TypeError for a chain list or operation list that is not a
// list, or an element that is not an object).
Json transform_augmentation_data(const Json& input_dict);

// A new record on every call: the broker of get_kafka_brokers() (from
// ORVANE_KAFKA_BROKERS), the five augmentation topics, the consumer group
// names nothing reads, and page_size 5.
Json create_kafka_config();

}  // namespace orvane_data_processing::augment_runner
