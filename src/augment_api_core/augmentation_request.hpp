#pragma once
// The body of POST "/augment" and its answer, shared by both service
// versions. Parsing is strict and hand-written: a body that does not fit the
// model is refused with the list of field errors a 422 answer carries,
// {"loc": ["body", field, ...], "msg": ..., "type": ...} each.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace orvane_data_processing::augment_api_core {

struct AugmentationRequest {
  std::optional<std::string> image_url;
  std::optional<std::string> image_base64;
  std::string upload_url;
  // Boxes [x, y, width, height] in pixels, four numbers each.
  Json image_bboxes = Json::array();
  // Augmentation name -> keyword parameters (an object), in order.
  Json augmentation_configs = Json::object();
};

// A body that does not fit AugmentationRequest; `errors()` is the `detail`
// array of the 422 answer.
class RequestValidationError : public std::runtime_error {
 public:
  explicit RequestValidationError(Json errors);
  const Json& errors() const noexcept { return errors_; }

 private:
  Json errors_;
};

AugmentationRequest parse_augmentation_request(std::string_view body);

// The request as its log line shows it: URLs without their queries, the
// Base64 text by its length.
std::string request_log_text(const AugmentationRequest& request);

// The 200 answer: keys in the model's order, every box number a real.
Json augmentation_response(const std::string& augmented_image_url, const Json& boxes);

}  // namespace orvane_data_processing::augment_api_core
