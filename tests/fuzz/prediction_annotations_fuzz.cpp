// Model answers as a deployment might send them: the answer envelope is read
// the way the deploy client reads it, and whatever it carries becomes an
// item's annotations in each project form, ending in annotations or in an
// error the labelling stage catches.

#include <string>

#include "auto_annotate/annotations.hpp"
#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/json.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/rpc_client.hpp"

namespace odp = orvane_data_processing;
namespace aa = odp::auto_annotate;

namespace {

void annotate_in_every_form(const odp::Json& result) {
  for (const char* project_type :
       {aa::kClassification, aa::kDetection, aa::kInstanceSegmentation, "keypoints"}) {
    odp::Json item = {{"_id", "i1"}, {"annotations", odp::Json::array()}};
    try {
      aa::add_dataset_item_annotations(item, result, project_type);
    } catch (const odp::Error&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  odp::HttpResponse response;
  response.status = 200;
  response.body = std::string(odp::fuzzing::as_text(data, size));
  const odp::Json answer = odp::platform::to_backend_response(response);
  if (const odp::Json* result = odp::find_key(answer, "data"); result != nullptr) {
    annotate_in_every_form(*result);
  }
  // A bare result, as a stand-in that answers without the envelope would.
  try {
    annotate_in_every_form(odp::parse_json(odp::fuzzing::as_text(data, size)));
  } catch (const odp::Error&) {
  }
  return 0;
}
