// JSON text and the lenient number forms: any input ends in a value or an
// error of the service's own family, and a parsed value survives writing and
// reading back.

#include <cmath>
#include <cstdlib>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/numbers.hpp"
#include "core/text_form.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = odp::fuzzing::as_text(data, size);
  try {
    const odp::Json value = odp::parse_json(text);
    const std::string written = odp::dump_json(value);
    (void)odp::to_repr(value);
    // What the writer wrote, the parser reads back to the same written form.
    if (odp::dump_json(odp::parse_json(written)) != written) std::abort();
  } catch (const odp::Error&) {
  }
  try {
    (void)odp::parse_int(text);
  } catch (const odp::Error&) {
  }
  try {
    (void)odp::parse_float(text);
  } catch (const odp::Error&) {
  }
  return 0;
}
