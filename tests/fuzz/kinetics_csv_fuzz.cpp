// Kinetics CSV files: any bytes give per-video records that can be written,
// or one failure of the file (bad UTF-8, a missing column, a short row, an
// unknown split, an open quote).

#include "core/errors.hpp"
#include "format_readers/kinetics_clip_import/kinetics_clip_import.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;
namespace kci = orvane_data_processing::kinetics_clip_import;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  kci::KineticsAnnotations videos;
  try {
    kci::read_kinetics_annotation_bytes(odp::fuzzing::as_text(data, size), "fuzz.csv", videos);
  } catch (const odp::Error&) {
    return 0;
  }
  for (const auto& [id, record] : videos) (void)record.to_json();
  return 0;
}
