// Bodies of POST "/augment": any input is a request or a list of field
// errors; an accepted request logs and answers without failing, and any text
// decodes as Base64 or is refused with a ValueError.

#include <cstdlib>

#include "augment_api_core/augmentation_request.hpp"
#include "augment_api_core/base64.hpp"
#include "core/errors.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;
namespace api = odp::augment_api_core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  const std::string_view text = odp::fuzzing::as_text(data, size);
  try {
    const api::AugmentationRequest request = api::parse_augmentation_request(text);
    (void)api::request_log_text(request);
    // Accepted boxes are lists of four numbers, which the answer writes as reals.
    const odp::Json answer = api::augmentation_response(request.upload_url, request.image_bboxes);
    if (answer["augmented_bboxes"].size() != request.image_bboxes.size()) std::abort();
  } catch (const api::RequestValidationError& error) {
    if (!error.errors().is_array() || error.errors().empty()) std::abort();
  }
  try {
    const std::string decoded = api::decode_base64(text);
    if (decoded.size() > size) std::abort();
  } catch (const odp::ValueError&) {
  }
  return 0;
}
