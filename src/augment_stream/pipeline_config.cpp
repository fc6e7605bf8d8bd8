/*
 * Turns one augmentation chain record into a DynamicPipelineConfig, and renders configs and steps
 * as text for log lines. parse_dynamic_pipeline_config checks both versions, then the record's
 * kind, then reads each key through read_integer, read_number, read_text or parse_pool. Each
 * reader returns its fallback for a missing key and throws a TypeError for one of the wrong kind.
 * The text forms go through field_text overloads chosen by the typed value that for_each_field
 * passes, so to_string of a config needs no per-field code.
 */
#include "augment_stream/pipeline_config.hpp"

#include <limits>

#include "augment_support/transforms/declaration.hpp"
#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {

namespace {

using augment_transforms::json_type_name;

// The message names the key, the wanted kind and the actual JSON type, e.g. "probMin must be a
// number, not string"; a key present as null also ends here.
[[noreturn]] void throw_kind_error(std::string_view key, std::string_view kind, const Json& value) {
  throw odp::TypeError(std::string(key) + " must be " + std::string(kind) + ", not " +
                       json_type_name(value));
}

std::int64_t read_integer(const Json& record, std::string_view key, std::int64_t fallback) {
  const Json* value = odp::find_key(record, key);
  if (value == nullptr) return fallback;
  if (!value->is_number_integer()) throw_kind_error(key, "an integer", *value);
  // An unsigned value above the int64 maximum, e.g. 2^63, cannot be returned as int64, so it is
  // refused as a ValueError; negative integers within range pass.
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    throw odp::ValueError(std::string(key) + " is out of range: " + value->dump());
  }
  return value->get<std::int64_t>();
}

double read_number(const Json& record, std::string_view key, double fallback) {
  const Json* value = odp::find_key(record, key);
  if (value == nullptr) return fallback;
  // Any numeric kind is accepted, so "probMin": 1 reads as 1.0.
  if (!value->is_number()) throw_kind_error(key, "a number", *value);
  return value->get<double>();
}

std::string read_text(const Json& record, std::string_view key) {
  const Json* value = odp::find_key(record, key);
  // A missing key gives empty text, which is also the default of augmentationId and dataset_id.
  if (value == nullptr) return {};
  if (!value->is_string()) throw_kind_error(key, "text", *value);
  return value->get<std::string>();
}

std::string version_text(const Json& version, std::string_view argument) {
  // `argument` names the function parameter in the error, not a record key.
  if (!version.is_string()) throw_kind_error(argument, "text", version);
  return version.get<std::string>();
}

AugmentationStep parse_pool_entry(const Json& entry) {
  if (!entry.is_object()) throw_kind_error("augmentationPool entry", "an object", entry);
  if (entry.empty()) throw odp::ValueError("augmentationPool entry names no strategy: {}");
  // Only the entry's first key as iterated names the step; any further keys of the same entry are
  // dropped.
  const auto first = entry.begin();
  const Json& params = first.value();
  if (!params.is_object() && !params.is_array()) {
    throw_kind_error("parameters of '" + first.key() + "'", "an object or a list of pairs", params);
  }
  AugmentationStep step;
  step.name = first.key();
  step.params = params;
  // "prob" is removed only from object parameters of the copy; a list of pairs keeps any "prob"
  // pair.
  if (step.params.is_object()) step.params.erase("prob");
  return step;
}

std::vector<AugmentationStep> parse_pool(const Json& record) {
  std::vector<AugmentationStep> pool;
  const Json* entries = odp::find_key(record, "augmentationPool");
  if (entries == nullptr) return pool;
  // Only an empty object or empty text stands for an empty pool; null, a non-empty object or
  // non-empty text fails below as not a list.
  const bool empty_stand_in =
      (entries->is_object() && entries->empty()) ||
      (entries->is_string() && entries->get_ref<const std::string&>().empty());
  if (empty_stand_in) return pool;
  if (!entries->is_array()) throw_kind_error("augmentationPool", "a list", *entries);
  pool.reserve(entries->size());
  // Steps keep entry order; the first bad entry throws, and the partly built pool is discarded.
  for (const Json& entry : *entries) pool.push_back(parse_pool_entry(entry));
  return pool;
}

std::string quoted(const std::string& text) {
  // The JSON string's repr form, e.g. 'v1.0'.
  return odp::to_repr(Json(text));
}

}  // namespace

std::string field_text(std::int64_t value) {
  return std::to_string(value);
}

std::string field_text(double value) {
  // format_float keeps doubles in the log form, e.g. 0.05.
  return odp::format_float(value);
}

std::string field_text(const std::string& value) {
  return quoted(value);
}

std::string field_text(const std::vector<AugmentationStep>& pool) {
  std::string text = "[";
  for (std::size_t i = 0; i < pool.size(); ++i) {
    if (i > 0) text += ", ";
    text += to_string(pool[i]);
  }
  return text + "]";
}

std::string to_string(const AugmentationStep& step) {
  // The flag is written True or False.
  return "AugmentationStep(name=" + quoted(step.name) + ", params=" + odp::to_repr(step.params) +
         ", dynamic_prob=" + odp::format_float(step.dynamic_prob) +
         ", is_random_params=" + (step.is_random_params ? "True" : "False") + ")";
}

std::string to_string(const DynamicPipelineConfig& config) {
  std::string text = "DynamicPipelineConfig(";
  bool first = true;
  // The generic lambda is instantiated per field type, so each call picks the matching field_text
  // overload; `first` puts ", " between fields but not before the first.
  config.for_each_field([&](std::string_view name, const auto& value) {
    if (!first) text += ", ";
    first = false;
    text += name;
    text += '=';
    text += field_text(value);
  });
  return text + ")";
}

DynamicPipelineConfig parse_dynamic_pipeline_config(const Json& config_data,
                                                    const Json& source_dataset_version,
                                                    const Json& target_dataset_version) {
  DynamicPipelineConfig config;
  // The versions are checked before the record, so a bad version fails even when the record is bad
  // too.
  config.source_version = version_text(source_dataset_version, "source_dataset_version");
  config.target_version = version_text(target_dataset_version, "target_dataset_version");
  if (!config_data.is_object()) {
    throw_kind_error("augmentation chain", "an object", config_data);
  }
  // The fallbacks here equal the struct's own defaults, so a missing key and a default-built
  // config agree.
  config.total_new_images = read_integer(config_data, "TotalNewImages", 0);
  config.augmentation_id = read_text(config_data, "augmentationId");
  config.dataset_id = read_text(config_data, "dataset_id");
  config.augmentation_pool = parse_pool(config_data);
  config.min_augmentations_per_image = read_integer(config_data, "minAugmentationsPerImage", 1);
  config.max_augmentations_per_image = read_integer(config_data, "maxAugmentationsPerImage", 3);
  config.prob_adjust_step = read_number(config_data, "probAdjustStep", 0.05);
  config.prob_min = read_number(config_data, "probMin", 0.1);
  config.prob_max = read_number(config_data, "probMax", 0.9);
  return config;
}

}  // namespace orvane_data_processing::augment_stream
