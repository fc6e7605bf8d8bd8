#pragma once
// The run configuration of one augmentation chain: how many new images to
// make for a dataset and the pool of strategies that may be combined for
// them. The dynamic augmentation job parses each chain record into a
// DynamicPipelineConfig, owns it for the chain's run and hands it by
// reference to the probability manager and to every stage; the manager
// keeps its adaptive weights in the pool's steps.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace orvane_data_processing::augment_stream {

// One strategy of a chain's pool.
struct AugmentationStep {
  std::string name;               // registry name, e.g. "blur"
  Json params = Json::object();   // constructor keywords; never holds "prob" once parsed
  double dynamic_prob = 0.5;      // selection weight, kept by the probability manager
  bool is_random_params = false;  // set by the probability manager
};

struct DynamicPipelineConfig {
  std::int64_t total_new_images = 0;
  std::vector<AugmentationStep> augmentation_pool;
  std::string augmentation_id;
  std::string dataset_id;
  std::int64_t min_augmentations_per_image = 1;
  std::int64_t max_augmentations_per_image = 3;
  std::string source_version = "v1.0";
  std::string target_version = "v1.1";
  double prob_adjust_step = 0.05;
  double prob_min = 0.1;
  double prob_max = 0.9;

  // Calls fn(name, value) for every field, in field order, with the field's
  // own typed value (field_text gives its text form).
  template <typename F>
  void for_each_field(F&& fn) const {
    fn(std::string_view("total_new_images"), total_new_images);
    fn(std::string_view("augmentation_pool"), augmentation_pool);
    fn(std::string_view("augmentation_id"), augmentation_id);
    fn(std::string_view("dataset_id"), dataset_id);
    fn(std::string_view("min_augmentations_per_image"), min_augmentations_per_image);
    fn(std::string_view("max_augmentations_per_image"), max_augmentations_per_image);
    fn(std::string_view("source_version"), source_version);
    fn(std::string_view("target_version"), target_version);
    fn(std::string_view("prob_adjust_step"), prob_adjust_step);
    fn(std::string_view("prob_min"), prob_min);
    fn(std::string_view("prob_max"), prob_max);
  }
};

// Text forms of field values, as log lines show them: 500, 0.05, 'v1.0',
// [AugmentationStep(name='blur', ...)].
std::string field_text(std::int64_t value);
std::string field_text(double value);
std::string field_text(const std::string& value);
std::string field_text(const std::vector<AugmentationStep>& pool);

// The records' text forms: the type name, then name=value for every field
// in field order, in parentheses.
std::string to_string(const AugmentationStep& step);
std::string to_string(const DynamicPipelineConfig& config);

// Parses one augmentation chain record (AugmentationChainConfig):
//   "TotalNewImages" (integer, 0), "augmentationId" (text, ""),
//   "dataset_id" (text, ""), "augmentationPool" (list of {name: params}, []),
//   "minAugmentationsPerImage" (integer, 1), "maxAugmentationsPerImage"
//   (integer, 3), "probAdjustStep" (number, 0.05), "probMin" (number, 0.1),
//   "probMax" (number, 0.9); other keys are ignored.
// Each pool entry gives one step named by its first key, with a copy of that
// key's parameters without "prob" (the record itself is not changed);
// repeated and unknown names are kept (the factory judges names). A
// parameter value that is a list is kept for the factory to convert.
//
// TypeError, naming the key, for a known key present with a wrong kind or
// null; an empty object or empty text counts as an empty pool. TypeError for
// a record that is not an object, a pool entry that is not an object, or
// parameters that are neither an object nor a list; ValueError for an entry
// without a key. Values are not checked against each other.
//
// The versions are stored as given; they are JSON values because the job
// hands them on from its parameters, and one that is not text fails with a
// TypeError before the record is read.
DynamicPipelineConfig parse_dynamic_pipeline_config(const Json& config_data,
                                                    const Json& source_dataset_version = "v1.0",
                                                    const Json& target_dataset_version = "v1.1");

}  // namespace orvane_data_processing::augment_stream
