// Item messages of the reduced engine as a peer might send them: the item
// wrapper and the augmentation stage take any JSON object, with any steps,
// keywords and boxes, and hand the item on (augmented or marked failed).

#include <opencv2/core.hpp>

#include "augment_lite/dataset_item.hpp"
#include "augment_lite/stages.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;
namespace lite = odp::augment_lite;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  std::optional<odp::Json> parsed = odp::fuzzing::parse_input(data, size);
  if (!parsed) return 0;
  odp::Json record = std::move(*parsed);
  if (!record.is_object()) return 0;  // refused at intake
  lite::DatasetItem item(std::move(record));
  item.set_image(cv::Mat(24, 32, CV_8UC3, cv::Scalar(40, 90, 200)));

  lite::LiteQueue pull;
  lite::LiteQueue push;
  pull.put(std::move(item));
  pull.close();
  lite::apply_augmentations_stage(pull, push);
  push.close();
  const auto out = push.take();
  if (!out) __builtin_trap();  // every item goes on
  if (!out->failed() && out->augmented_image() == nullptr) __builtin_trap();
  return 0;
}
