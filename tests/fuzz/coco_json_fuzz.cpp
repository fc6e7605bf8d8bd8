// COCO annotation files: any bytes give image records that can be written,
// a logged refusal, or an error of the service's own family for the file.

#include <simdjson.h>

#include "core/errors.hpp"
#include "format_readers/coco_import/coco_file.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;
namespace coco = orvane_data_processing::coco_import;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  coco::CocoDetailsMap details;
  try {
    coco::read_coco_text(odp::format_readers::AnnotationText::from_bytes(
                             odp::fuzzing::as_text(data, size), simdjson::SIMDJSON_PADDING),
                         "annotations/instances_val2017.json", details);
  } catch (const odp::Error&) {
  }
  for (const auto& [key, record] : details) (void)record.to_json();
  return 0;
}
