// Backend records as the augmentation jobs read them: an action's
// augmentation chains (the conversion, then each chain's parse) and item
// pages (the split filter and the box reader). Refusals are the service's
// own errors; anything else, or a kept item with more than one version
// entry, is a crash.

#include <optional>
#include <utility>

#include "augment_job/stages.hpp"
#include "augment_runner/chain_conversion.hpp"
#include "augment_stream/pipeline_config.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;
using odp::fuzzing::guarded;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  std::optional<odp::Json> parsed = odp::fuzzing::parse_input(data, size);
  if (!parsed) return 0;
  const odp::Json value = std::move(*parsed);

  guarded([&] {
    for (const odp::Json& chain : odp::augment_runner::transform_augmentation_data(value)) {
      guarded([&] { odp::augment_stream::parse_dynamic_pipeline_config(chain, "v1.0", "v1.1"); });
    }
  });
  const odp::Json id = odp::augment_runner::clean_augmentation_id(value);
  if (id.is_string() && value.is_string() &&
      id.get_ref<const std::string&>().size() > value.get_ref<const std::string&>().size()) {
    __builtin_trap();
  }

  const odp::Json batch = value.is_array() ? value : odp::Json::array({value});
  odp::augment_job::ItemLosses losses;
  const odp::Json kept = odp::augment_job::filter_dataset_items(batch, "v1.0", &losses);
  for (const odp::Json& item : kept) {
    if (item["versionInfo"].size() != 1) __builtin_trap();
    guarded([&] {
      const auto boxes = odp::augment_job::load_bboxes(item);
      if (boxes.boxes.size() != boxes.sources.size()) __builtin_trap();
    });
  }
  return 0;
}
