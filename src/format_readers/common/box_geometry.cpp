/*
 * Does box arithmetic that stays exact on integers and falls back to doubles, then derives a box's
 * height, width, center and area. Each operator uses overflow-checked integer arithmetic when both
 * operands hold integers, and double arithmetic otherwise. The JSON path checks the bbox shape and
 * element types and computes through these operators. The double path has no checks.
 */
#include "format_readers/common/box_geometry.hpp"

#include <limits>
#include <string>

#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::format_readers {
namespace {

[[noreturn]] void integer_overflow() {
  throw ValueError("integer overflow in box arithmetic");
}

template <typename Exact, typename Float>
BoxNumber combine(const BoxNumber& a, const BoxNumber& b, Exact exact, Float real) {
  // Any float operand makes the result a double: 3 + 1.5 gives 4.5 as a double, while 3 + 1 stays
  // the integer 4.
  if (a.is_integer() && b.is_integer()) return exact();
  return BoxNumber(real(a.to_double(), b.to_double()));
}

}  // namespace

BoxNumber BoxNumber::from_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      // Booleans are taken as the integers 0 and 1 rather than refused.
      return integer(value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
      return integer(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      // Unsigned JSON numbers go in as exact integers, so values above the int64 maximum stay
      // exact.
      return BoxNumber(Int128{value.get<std::uint64_t>()});
    case Json::value_t::number_float:
      return BoxNumber(value.get<double>());
    default:
      throw TypeError("unsupported operand type for box arithmetic: '" + json_type_name(value) +
                      "'");
  }
}

double BoxNumber::to_double() const noexcept {
  if (const auto* exact = std::get_if<Int128>(&value_)) return static_cast<double>(*exact);
  return std::get<double>(value_);
}

Json BoxNumber::to_json() const {
  const auto* exact = std::get_if<Int128>(&value_);
  if (exact == nullptr) return std::get<double>(value_);
  // Integers go back to JSON as signed when they fit int64, and as unsigned when positive up to
  // the uint64 maximum. Anything else throws; for example, 2^32 times 2^32 gives 2^64, which
  // neither holds.
  if (*exact >= std::numeric_limits<std::int64_t>::min() &&
      *exact <= std::numeric_limits<std::int64_t>::max()) {
    return static_cast<std::int64_t>(*exact);
  }
  if (*exact > 0 && *exact <= std::numeric_limits<std::uint64_t>::max()) {
    return static_cast<std::uint64_t>(*exact);
  }
  throw ValueError("integer result beyond 64 bits in box arithmetic");
}

BoxNumber operator+(const BoxNumber& a, const BoxNumber& b) {
  return combine(
      a, b,
      [&] {
        BoxNumber::Int128 sum;
        // Overflow of the exact type raises a ValueError instead of giving a wrapped result.
        if (__builtin_add_overflow(std::get<BoxNumber::Int128>(a.value_),
                                   std::get<BoxNumber::Int128>(b.value_), &sum)) {
          integer_overflow();
        }
        return BoxNumber(sum);
      },
      [](double x, double y) { return x + y; });
}

BoxNumber operator-(const BoxNumber& a, const BoxNumber& b) {
  return combine(
      a, b,
      [&] {
        BoxNumber::Int128 difference;
        if (__builtin_sub_overflow(std::get<BoxNumber::Int128>(a.value_),
                                   std::get<BoxNumber::Int128>(b.value_), &difference)) {
          integer_overflow();
        }
        return BoxNumber(difference);
      },
      [](double x, double y) { return x - y; });
}

BoxNumber operator*(const BoxNumber& a, const BoxNumber& b) {
  return combine(
      a, b,
      [&] {
        BoxNumber::Int128 product;
        if (__builtin_mul_overflow(std::get<BoxNumber::Int128>(a.value_),
                                   std::get<BoxNumber::Int128>(b.value_), &product)) {
          integer_overflow();
        }
        return BoxNumber(product);
      },
      [](double x, double y) { return x * y; });
}

std::array<BoxNumber, 4> read_box_numbers(const Json& bbox, std::string_view format_message) {
  if (!bbox.is_array()) {
    // A bbox that is not a list fails as a TypeError before the length check. Any length other
    // than four fails as a ValueError with the caller's message.
    throw TypeError("object of type '" + json_type_name(bbox) + "' has no len()");
  }
  if (bbox.size() != 4) throw ValueError(std::string(format_message));
  return {BoxNumber::from_json(bbox[0]), BoxNumber::from_json(bbox[1]),
          BoxNumber::from_json(bbox[2]), BoxNumber::from_json(bbox[3])};
}

Json BoxProperties::to_json() const {
  Json properties = Json::object();
  properties["height"] = height;
  properties["width"] = width;
  properties["center"] = Json::array({center[0], center[1]});
  properties["area"] = area;
  return properties;
}

BoxProperties calculate_bbox_properties(const std::array<BoxNumber, 4>& bbox) {
  const auto& [x_min, y_min, width, height] = bbox;
  return BoxProperties{
      .height = height.to_double(),
      .width = width.to_double(),
      .center = {(x_min + width.half()).to_double(), (y_min + height.half()).to_double()},
      .area = (width * height).to_double(),
  };
}

BoxProperties calculate_bbox_properties(const Json& bbox) {
  return calculate_bbox_properties(read_box_numbers(bbox, kCocoBoxFormatMessage));
}

// No type or overflow checks are made here, and signs pass through unchanged; for example, width
// -2 and height 3 give an area of -6.
BoxProperties calculate_bbox_properties(const std::array<double, 4>& bbox) noexcept {
  const auto& [x_min, y_min, width, height] = bbox;
  return BoxProperties{
      .height = height,
      .width = width,
      .center = {x_min + width / 2.0, y_min + height / 2.0},
      .area = width * height,
  };
}

}  // namespace orvane_data_processing::format_readers
