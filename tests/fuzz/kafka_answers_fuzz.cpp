// Whatever a peer puts on the streaming pipeline's answer topics: a value
// read as the partition reader reads it, then as a page answer (each of its
// item records through the item wrapper, its boxes out and back, the new
// item's copy) and as an upload-address answer (the object key checked
// before any upload) ends in a result or one of our errors, which the
// clients and stages catch.

#include <string>

#include "augment_stream/image_data_item.hpp"
#include "augment_stream/kafka_answers.hpp"
#include "augment_stream/object_key.hpp"
#include "augment_support/annotation_boxes.hpp"
#include "augment_support/image_transfer.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;
namespace as = odp::augment_stream;
using odp::fuzzing::guarded;

namespace {

constexpr const char* kAugmentation = "aug-1";
constexpr const char* kSourceVersion = "v1.0";

// What "Apply Augmentations" does to a record's boxes, with every second
// box lost on the way as a cropping step may lose it.
void augment_record(const as::ItemRecord& record) {
  as::ImageDataItem item(record);
  (void)odp::dump_json(item.get_json_data());
  odp::Json boxes = item.get_bboxes(kSourceVersion);
  odp::augment_support::tag_boxes_with_positions(boxes);
  odp::Json kept = odp::Json::array();
  for (std::size_t index = 0; index < boxes.size(); index += 2) kept.push_back(boxes[index]);
  as::ImageDataItem copy = item.create_augmented_copy();
  copy.update_dimensions(48, 64);
  copy.update_bboxes(kept, kSourceVersion);
  (void)odp::dump_json(copy.get_json_data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  std::optional<odp::Json> parsed = odp::fuzzing::parse_input(data, size);
  if (!parsed) return 0;
  odp::Json value = std::move(*parsed);
  for (const std::optional<std::string>& expected :
       {std::optional<std::string>(kAugmentation), std::optional<std::string>()}) {
    guarded([&] {
      const std::optional<as::PageAnswer> page = as::read_page_answer(value, expected);
      if (!page) return;
      for (const as::ItemRecord& record : page->items) guarded([&] { augment_record(record); });
    });
    const std::optional<std::string> address = as::read_address_answer(value, expected);
    if (address) {
      guarded([&] {
        (void)as::get_object_key_from_url(odp::augment_support::without_query(*address));
      });
    }
  }
  return 0;
}
