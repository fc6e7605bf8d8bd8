/*
 * Small conversions shared by the label writers: six-decimal formatting, lenient number reading,
 * clamping to the unit range, base names and an emptiness test.
 */
#include "train_export/annotations/label_text.hpp"

#include <fmt/format.h>

#include "core/errors.hpp"
#include "core/numbers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {

std::string fixed6(double value) {
  return fmt::format("{:.6f}", value);
}

double number_to_float(const Json& value, std::string_view what) {
  // Booleans are accepted here and read as 1 and 0; without this branch they would fall through to
  // the TypeError.
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  throw TypeError(std::string(what) + " must be a number, not " + value.type_name());
}

double to_float(const Json& value) {
  if (value.is_string()) return parse_float(value.get_ref<const std::string&>());
  return number_to_float(value, "float() argument");
}

double clamp_unit(double value) {
  // Example: 1.2 becomes 1 at the first test, while -0.3 passes the first test unchanged and
  // becomes 0 at the second.
  if (!(value < 1.0)) value = 1.0;
  if (!(value > 0.0)) value = 0.0;
  return value;
}

std::string image_name_of(std::string_view filename) {
  const auto slash = filename.rfind('/');
  return std::string(slash == std::string_view::npos ? filename : filename.substr(slash + 1));
}

}  // namespace orvane_data_processing::train_export

namespace orvane_data_processing::train_export {

bool is_empty_value(const Json& value) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  // -0.0 compares equal to 0.0, so it also counts as empty.
  if (value.is_number()) return value.get<double>() == 0.0;
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  return value.empty();
}

}  // namespace orvane_data_processing::train_export
