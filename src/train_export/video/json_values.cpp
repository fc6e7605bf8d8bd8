/*
 * Reads optional backend fields by truthiness: optional_text treats whatever is_blank_value calls
 * blank as absent and requires the rest to be a string.
 */
#include "train_export/video/json_values.hpp"

#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {

bool is_blank_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return true;
    case Json::value_t::boolean:
      return !value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // Every numeric type is compared as a double, so 0, 0u and -0.0 are all blank.
      return value.get<double>() == 0.0;
    case Json::value_t::string:
      return value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
      return value.empty();
    default:
      return false;
  }
}

std::optional<std::string> optional_text(const Json& object, std::string_view key) {
  const Json* value = odp::find_key(object, key);
  // Blankness is checked before type, so false or 0 at the key gives nullopt instead of TypeError.
  if (value == nullptr || is_blank_value(*value)) return std::nullopt;
  odp::require_type(value->is_string(), key, "text");
  return value->get<std::string>();
}

}  // namespace orvane_data_processing::train_export
