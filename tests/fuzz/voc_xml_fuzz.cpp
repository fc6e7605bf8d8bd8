// Pascal VOC XML files: any bytes give image records that can be written,
// or a logged refusal of the file.

#include "format_readers/voc_import/voc_reader.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;
namespace voc = orvane_data_processing::voc_import;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  voc::VocReader reader;
  reader.read_xml_bytes(odp::fuzzing::as_text(data, size), "Annotations/fuzz.xml");
  const voc::VocImageDetailsResult result = reader.finish();
  for (const auto& [key, record] : result.images_details) (void)record.to_json();
  (void)result.classwise_splits.to_json();
  return 0;
}
