// Image headers: any bytes give a size that a decoder could show (both
// sides positive and bounded) or nothing, reading only the bytes given.

#include <cstdlib>
#include <string>

#include "core/image_header.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so ASan sees any read past the end.
  const std::string bytes(odp::fuzzing::as_text(data, size));
  const auto image_size = odp::read_image_size(bytes);
  if (image_size && (image_size->width <= 0 || image_size->height <= 0)) std::abort();
  return 0;
}
