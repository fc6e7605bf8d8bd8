#include "format_readers/common/simdjson_values.hpp"

#include "core/text_form.hpp"
#include "format_readers/common/value_conversions.hpp"

namespace orvane_data_processing::format_readers {

using simdjson::dom::element;
using simdjson::dom::element_type;

AnnotationText read_json_text(const std::string& path) {
  return AnnotationText::read(path, simdjson::SIMDJSON_PADDING);
}

element parse_json_document(simdjson::dom::parser& parser, const AnnotationText& text) {
  const std::string_view json = text.text();
  element document;
  const auto error =
      parser.parse(reinterpret_cast<const std::uint8_t*>(json.data()), json.size(), false)
          .get(document);
  if (error) throw JsonSyntaxError(simdjson::error_message(error));
  return document;
}

Json to_json(element value) {
  switch (value.type()) {
    case element_type::ARRAY: {
      Json array = Json::array();
      const simdjson::dom::array items = value.get_array().value_unsafe();
      for (const element item : items) array.push_back(to_json(item));
      return array;
    }
    case element_type::OBJECT: {
      Json object = Json::object();
      // A repeated key keeps its first place and takes its last value.
      const simdjson::dom::object fields = value.get_object().value_unsafe();
      for (const auto field : fields) {
        object[std::string(field.key)] = to_json(field.value);
      }
      return object;
    }
    case element_type::INT64:
      return value.get_int64().value_unsafe();
    case element_type::UINT64:
      return value.get_uint64().value_unsafe();
    case element_type::DOUBLE:
      return value.get_double().value_unsafe();
    case element_type::STRING:
      return std::string(value.get_string().value_unsafe());
    case element_type::BOOL:
      return value.get_bool().value_unsafe();
    case element_type::NULL_VALUE:
      break;
  }
  return nullptr;
}

// The common kinds directly; the others through the one set of rules (and
// error texts) of value_conversions.hpp.
double element_as_float(element value) {
  if (value.type() == element_type::DOUBLE) return value.get_double().value_unsafe();
  if (value.type() == element_type::INT64) {
    return static_cast<double>(value.get_int64().value_unsafe());
  }
  return value_as_float(to_json(value));
}

std::int64_t element_as_int(element value) {
  if (value.type() == element_type::INT64) return value.get_int64().value_unsafe();
  return value_as_int(to_json(value));
}

CocoIdKey element_id_key(element value) {
  switch (value.type()) {
    case element_type::INT64:
      return CocoIdKey::integer(value.get_int64().value_unsafe());
    case element_type::UINT64:
      return CocoIdKey::unsigned_integer(value.get_uint64().value_unsafe());
    case element_type::DOUBLE:
      return CocoIdKey::real(value.get_double().value_unsafe());
    case element_type::STRING:
      return CocoIdKey::text(value.get_string().value_unsafe());
    case element_type::BOOL:
      return CocoIdKey::boolean(value.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      return CocoIdKey::null();
    case element_type::ARRAY:
      throw TypeError("unhashable type: 'list'");
    case element_type::OBJECT:
      break;
  }
  throw TypeError("unhashable type: 'dict'");
}

std::string element_text_form(element value) {
  if (value.type() == element_type::STRING) return std::string(value.get_string().value_unsafe());
  return to_text(to_json(value));
}

}  // namespace orvane_data_processing::format_readers
