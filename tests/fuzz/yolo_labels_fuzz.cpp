// YOLO label text and YAML class lists: any input gives annotations whose
// boxes lie inside the image, or an error of the service's own family.

#include <cstdlib>

#include "core/errors.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/yolo_import/class_list.hpp"
#include "format_readers/yolo_import/label_file.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;
namespace yolo = orvane_data_processing::yolo_import;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  const std::string_view bytes = odp::fuzzing::as_text(data, size);
  yolo::ClassNames names = yolo::ClassNames::from_list({"a", "b"});
  try {
    names = yolo::read_class_list(bytes);
    for (const std::string& name : names.names()) (void)yolo::looks_misformatted(name);
  } catch (const odp::Error&) {
  }
  try {
    const auto text = odp::format_readers::AnnotationText::from_bytes(bytes);
    const yolo::LabelLines lines = yolo::read_label_lines(text.text(), "fuzz.txt", names);
    for (const auto& annotation : lines.annotations) {
      for (const double value : annotation.bbox) {
        if (!(value >= 0.0 && value <= 1.0)) std::abort();
      }
      (void)annotation.to_json();
    }
  } catch (const odp::Error&) {
  }
  return 0;
}
