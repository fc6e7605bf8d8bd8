/*
 * Converts Json parameter values into typed values. A Json value of the wrong kind raises a type
 * error through throw_argument_type_error; a value of the right kind that is out of range or badly
 * shaped raises a ValueError. List readers call read_numbers, which calls read_number per item,
 * and the range and region readers add order and bound checks on top. read_limit also writes a
 * normalised two-ended list into the caller's Json.
 */
#include "augment_support/transforms/param_readers.hpp"

#include "augment_support/transforms/declaration.hpp"
#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_transforms {

namespace {

bool is_plain_number(const Json& value) {
  // Booleans are refused even where the Json type might class them as numbers, so true cannot pass
  // as 1.
  return value.is_number() && !value.is_boolean();
}

}  // namespace

double read_number(const Json& value, std::string_view name) {
  if (!is_plain_number(value)) throw_argument_type_error(name, "a number", value);
  return value.get<double>();
}

long long read_int(const Json& value, std::string_view name) {
  // Only integer-typed Json passes, so a float such as 3.0 is refused even though it is whole.
  if (!value.is_number_integer()) throw_argument_type_error(name, "int", value);
  return value.get<long long>();
}

bool read_bool(const Json& value, std::string_view name) {
  if (!value.is_boolean()) throw_argument_type_error(name, "bool", value);
  return value.get<bool>();
}

std::string read_text(const Json& value, std::string_view name) {
  if (!value.is_string()) throw_argument_type_error(name, "str", value);
  return value.get<std::string>();
}

std::size_t read_choice(const Json& value, std::string_view name,
                        std::initializer_list<std::string_view> choices) {
  const std::string text = read_text(value, name);
  std::string listed;
  std::size_t index = 0;
  for (std::string_view choice : choices) {
    if (choice == text) return index;
    // The error list is built while scanning: choices a, b, c give 'a', 'b' or 'c', and two
    // choices give 'a' or 'b'.
    listed += (index == 0                    ? "'"
               : index + 1 == choices.size() ? " or '"
                                             : ", '") +
              std::string(choice) + "'";
    ++index;
  }
  throw odp::ValueError(std::string(name) + " must be " + listed + ", got '" + text + "'");
}

std::vector<double> read_numbers(const Json& value, std::size_t size, std::string_view name) {
  if (!value.is_array()) throw_argument_type_error(name, "list", value);
  // A wrong length is a value error rather than a type error. Items are then read in order, so the
  // first non-number raises.
  if (value.size() != size) {
    throw odp::ValueError(std::string(name) + " must hold " + std::to_string(size) +
                          " values, got " + odp::to_text(value));
  }
  std::vector<double> numbers;
  for (const Json& item : value) numbers.push_back(read_number(item, name));
  return numbers;
}

Range read_pair(const Json& value, std::string_view name) {
  const std::vector<double> numbers = read_numbers(value, 2, name);
  return {numbers[0], numbers[1]};
}

Range read_limit(const Json& value, std::string_view name, Json& held) {
  if (is_plain_number(value)) {
    const double x = value.get<double>();
    // The negation keeps the Json kind: integer 5 holds [-5, 5] as integers, float 0.5 holds
    // [-0.5, 0.5], and -3 gives the range [-3, 3].
    Json negated = value.is_number_float() ? Json(-x) : Json(-value.get<long long>());
    held = x >= 0 ? range_json(negated, value) : range_json(value, negated);
    return x >= 0 ? Range{-x, x} : Range{x, -x};
  }
  // A list is stored as given and read in its given order, so an unordered pair is not rejected
  // here.
  held = value;
  return read_pair(value, name);
}

cv::Scalar read_colour(const Json& value, std::string_view name) {
  const std::vector<double> colour = read_numbers(value, 3, name);
  for (double v : colour) require_within(v, 0, 255, name);
  return cv::Scalar(colour[0], colour[1], colour[2]);
}

void require_ordered(const Range& range, std::string_view name) {
  if (range.low > range.high) {
    throw odp::ValueError(std::string(name) + " must be [low, high] with low <= high, got [" +
                          odp::format_float(range.low) + ", " + odp::format_float(range.high) +
                          "]");
  }
}

void require_within(double value, double min, double max, std::string_view name) {
  // The negated conjunction also refuses NaN, which fails every comparison.
  if (!(value >= min && value <= max)) {
    throw odp::ValueError(std::string(name) + " must lie between " + odp::format_float(min) +
                          " and " + odp::format_float(max) + ", got " + odp::format_float(value));
  }
}

void require_within(const Range& range, double min, double max, std::string_view name) {
  require_within(range.low, min, max, name);
  require_within(range.high, min, max, name);
}

cv::Rect RegionFractions::in(cv::Size size) const {
  const int left = static_cast<int>(x_min * size.width);
  const int top = static_cast<int>(y_min * size.height);
  return {left, top, static_cast<int>(x_max * size.width) - left,
          static_cast<int>(y_max * size.height) - top};
}

RegionFractions read_region(const Json& value, std::string_view name) {
  const std::vector<double> corners = read_numbers(value, 4, name);
  for (double v : corners) require_within(v, 0, 1, name);
  // Order is checked after the 0 to 1 bounds; min equal to max passes, giving an empty region.
  if (corners[0] > corners[2] || corners[1] > corners[3]) {
    throw odp::ValueError(std::string(name) +
                          " must be [x_min, y_min, x_max, y_max] with min <= max, got " +
                          odp::to_text(value));
  }
  return {corners[0], corners[1], corners[2], corners[3]};
}

cv::Scalar read_fill(const Json& value, std::string_view name) {
  // One number fills all four slots. A shorter list leaves the rest at the Scalar default of 0, so
  // [10, 20] gives (10, 20, 0, 0).
  if (is_plain_number(value)) return cv::Scalar::all(value.get<double>());
  if (!value.is_array() || value.empty() || value.size() > 4) {
    throw_argument_type_error(name, "a number or a list of up to 4 numbers", value);
  }
  cv::Scalar fill;
  for (std::size_t i = 0; i < value.size(); ++i)
    fill[static_cast<int>(i)] = read_number(value[i], name);
  return fill;
}

Json range_json(const Json& low, const Json& high) {
  return Json::array({low, high});
}

}  // namespace orvane_data_processing::augment_transforms
