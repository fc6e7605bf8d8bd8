/*
 * Parses and checks the POST "/augment" body by hand. Each field helper reads one key, adds any
 * mismatch to a shared FieldErrors and returns a fallback, so one pass gathers every field's
 * errors before a single RequestValidationError is thrown. Only invalid JSON or a non-object body
 * stop at once. The file also renders a request for the log and builds the 200 answer.
 */
#include "augment_api_core/augmentation_request.hpp"

#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_api_core {
namespace {

constexpr std::size_t kBoxValues = 4;

// Every location gets "body" in front, so ["image_bboxes", 2] is stored as ["body",
// "image_bboxes", 2].
class FieldErrors {
 public:
  void add(Json location, std::string message, std::string type) {
    Json location_in_body = Json::array({"body"});
    for (Json& part : location) location_in_body.push_back(std::move(part));
    Json error = Json::object();
    error["loc"] = std::move(location_in_body);
    error["msg"] = std::move(message);
    error["type"] = std::move(type);
    errors_.push_back(std::move(error));
  }
  bool empty() const { return errors_.empty(); }
  // Called only right before a throw, after which the collector is not used again.
  Json take() { return std::move(errors_); }

 private:
  Json errors_ = Json::array();
};

void none_not_allowed(FieldErrors& errors, const char* field) {
  errors.add(Json::array({field}), "none is not an allowed value", "type_error.none.not_allowed");
}

// An absent key and null both give nullopt; only a non-string value is an error.
std::optional<std::string> optional_text(const Json& body, const char* field, FieldErrors& errors) {
  const Json* value = find_key(body, field);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) {
    errors.add(Json::array({field}), "str type expected", "type_error.str");
    return std::nullopt;
  }
  return value->get<std::string>();
}

// Missing, null and non-string values each add their own error type and return an empty string,
// which is never used because parsing then throws.
std::string required_text(const Json& body, const char* field, FieldErrors& errors) {
  const Json* value = find_key(body, field);
  if (value == nullptr) {
    errors.add(Json::array({field}), "field required", "value_error.missing");
  } else if (value->is_null()) {
    none_not_allowed(errors, field);
  } else if (!value->is_string()) {
    errors.add(Json::array({field}), "str type expected", "type_error.str");
  } else {
    return value->get<std::string>();
  }
  return {};
}

// Absent gives an empty list; null or a non-list is an error. A box that is not a list, or has
// other than four members, is reported once and its members go unchecked. The value is returned as
// given, integers kept.
Json boxes_field(const Json& body, FieldErrors& errors) {
  constexpr const char* kField = "image_bboxes";
  const Json* value = find_key(body, kField);
  if (value == nullptr) return Json::array();
  if (value->is_null()) {
    none_not_allowed(errors, kField);
    return Json::array();
  }
  if (!value->is_array()) {
    errors.add(Json::array({kField}), "value is not a valid list", "type_error.list");
    return Json::array();
  }
  for (std::size_t index = 0; index < value->size(); ++index) {
    const Json& box = (*value)[index];
    if (!box.is_array()) {
      errors.add(Json::array({kField, index}), "value is not a valid list", "type_error.list");
      continue;
    }
    if (box.size() != kBoxValues) {
      errors.add(Json::array({kField, index}),
                 "a box holds exactly 4 numbers [x, y, width, height]", "value_error.list.size");
      continue;
    }
    for (std::size_t at = 0; at < box.size(); ++at) {
      if (!box[at].is_number()) {
        errors.add(Json::array({kField, index, at}), "value is not a valid float",
                   "type_error.float");
      }
    }
  }
  return *value;
}

// {"flip": {"p": 0.5}} passes; {"flip": 0.5} adds an error at ["body", "augmentation_configs",
// "flip"].
Json configs_field(const Json& body, FieldErrors& errors) {
  constexpr const char* kField = "augmentation_configs";
  const Json* value = find_key(body, kField);
  if (value == nullptr) return Json::object();
  if (value->is_null()) {
    none_not_allowed(errors, kField);
    return Json::object();
  }
  if (!value->is_object()) {
    errors.add(Json::array({kField}), "value is not a valid dict", "type_error.dict");
    return Json::object();
  }
  for (const auto& [name, parameters] : value->items()) {
    if (!parameters.is_object()) {
      errors.add(Json::array({kField, name}), "value is not a valid dict", "type_error.dict");
    }
  }
  return *value;
}

std::string quoted_or_none(const std::optional<std::string>& text, bool as_url) {
  if (!text) return "None";
  return to_repr(Json(as_url ? redact_url(*text) : *text));
}

}  // namespace

RequestValidationError::RequestValidationError(Json errors)
    : std::runtime_error("request body does not fit the model"), errors_(std::move(errors)) {}

AugmentationRequest parse_augmentation_request(std::string_view body) {
  FieldErrors errors;
  Json document;
  try {
    document = parse_json(body);
  } catch (const ValueError& error) {
    errors.add(Json::array(), std::string("Invalid JSON: ") + error.what(),
               "value_error.jsondecode");
    throw RequestValidationError(errors.take());
  }
  if (!document.is_object()) {
    errors.add(Json::array(), "value is not a valid dict", "type_error.dict");
    throw RequestValidationError(errors.take());
  }
  AugmentationRequest request;
  request.image_url = optional_text(document, "image_url", errors);
  request.image_base64 = optional_text(document, "image_base64", errors);
  request.upload_url = required_text(document, "upload_url", errors);
  request.image_bboxes = boxes_field(document, errors);
  request.augmentation_configs = configs_field(document, errors);
  // Thrown only after all five fields are read, so one answer lists every field's errors.
  if (!errors.empty()) throw RequestValidationError(errors.take());
  return request;
}

std::string request_log_text(const AugmentationRequest& request) {
  // Only http and https image URLs lose their query; a local path is shown as given.
  const bool url_is_web = request.image_url && (request.image_url->starts_with("http://") ||
                                                request.image_url->starts_with("https://"));
  std::string text = "image_url=" + quoted_or_none(request.image_url, url_is_web);
  text += " image_base64=";
  text += request.image_base64 ? "<" + std::to_string(request.image_base64->size()) + " characters>"
                               : std::string("None");
  text += " upload_url=" + to_repr(Json(redact_url(request.upload_url)));
  text += " image_bboxes=" + to_repr(request.image_bboxes);
  text += " augmentation_configs=" + to_repr(request.augmentation_configs);
  return text;
}

Json augmentation_response(const std::string& augmented_image_url, const Json& boxes) {
  Json real_boxes = Json::array();
  // A non-array value gives an empty list; each number becomes a double, so [10, 20, 30, 40] is
  // answered as [10.0, 20.0, 30.0, 40.0].
  if (boxes.is_array()) {
    for (const Json& box : boxes) {
      Json reals = Json::array();
      for (const Json& value : box) reals.push_back(value.get<double>());
      real_boxes.push_back(std::move(reals));
    }
  }
  Json answer = Json::object();
  answer["success"] = true;
  answer["message"] = "Augmentation completed and image uploaded successfully";
  answer["augmented_image_url"] = augmented_image_url;
  answer["augmented_bboxes"] = std::move(real_boxes);
  return answer;
}

}  // namespace orvane_data_processing::augment_api_core
