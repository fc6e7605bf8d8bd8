/*
 * Converts Json values to double or int64 by the rules of number casts. Booleans become 1 or 0,
 * numbers are converted by kind, strings go through parse_float or parse_int, and any other kind
 * raises TypeError naming that kind. A float turned into an integer passes through
 * truncate_to_int, which refuses NaN, infinities and values outside int64.
 */
#include "format_readers/common/value_conversions.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/numbers.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::format_readers {

std::int64_t truncate_to_int(double value) {
  if (std::isnan(value)) throw ValueError("cannot convert float NaN to integer");
  if (std::isinf(value)) throw ValueError("cannot convert float infinity to integer");
  // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2.
  const double whole = std::trunc(value);
  // 2^63 is exact in a double; every double below it converts without loss.
  if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) {
    throw ValueError("float " + format_float(value) + " is out of the 64-bit integer range");
  }
  return static_cast<std::int64_t>(whole);
}

double value_as_float(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>() ? 1.0 : 0.0;
    case Json::value_t::number_integer:
      return static_cast<double>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      // Unsigned values above 2^53 may round to the nearest double.
      return static_cast<double>(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return value.get<double>();
    case Json::value_t::string:
      return parse_float(value.get_ref<const std::string&>());
    default:
      throw TypeError("float() argument must be a string or a real number, not '" +
                      json_type_name(value) + "'");
  }
}

std::int64_t value_as_int(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
      return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      // Values up to 9223372036854775807 fit; 2^63 and above raise ValueError rather than wrap.
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw ValueError("integer " + std::to_string(number) + " is out of the 64-bit range");
      }
      return static_cast<std::int64_t>(number);
    }
    case Json::value_t::number_float:
      return truncate_to_int(value.get<double>());
    case Json::value_t::string:
      return parse_int(value.get_ref<const std::string&>());
    default:
      throw TypeError("int() argument must be a string or a real number, not '" +
                      json_type_name(value) + "'");
  }
}

}  // namespace orvane_data_processing::format_readers
