// Labelbox NDJSON exports: any bytes give details records that can be
// written, logged refusals per piece or entry, or an error of the service's
// own family for the whole file (bytes that are not UTF-8), through both
// first stages.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/errors.hpp"
#include "format_readers/labelbox_boxes/labelbox_boxes.hpp"
#include "format_readers/labelbox_classes/labelbox_classes.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;

namespace {

// The stages read files: each input goes to one file of this process.
const std::string& export_path() {
  static const std::string path = "/tmp/labelbox_export_fuzz_" + std::to_string(getpid());
  return path;
}

void write_records(const odp::format_readers::LabelboxDetails& details) {
  for (const auto& [key, record] : details.images_details) (void)record.to_json();
  (void)details.classwise_splits.to_json();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  {
    std::FILE* file = std::fopen(export_path().c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  try {
    write_records(odp::labelbox_boxes::get_labelbox_image_details({export_path()}));
    write_records(odp::labelbox_classes::get_labelbox_classes_image_details({export_path()}));
  } catch (const odp::Error&) {
  }
  return 0;
}
