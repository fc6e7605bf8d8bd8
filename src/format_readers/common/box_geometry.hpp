#pragma once
// Box geometry shared by every importer: the properties of a COCO box
// [x_min, y_min, width, height] (`calculate_bbox_properties`), and the
// number type the box functions compute with.
//
// Number kinds follow the arithmetic of the files' own tools: a sum,
// difference or product of integers is an exact integer, an operation with
// a float gives a float, and halving always gives a float. So a box of
// integers yields an exact integer area that becomes a float only at the
// end, and a YOLO box converted on a 40 x 20 image keeps [0.0, 0.0, 40, 20].

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

#include "core/json.hpp"

namespace orvane_data_processing::format_readers {

class BoxNumber {
 public:
  explicit BoxNumber(double value) : value_(value) {}
  static BoxNumber integer(std::int64_t value) { return BoxNumber(Int128{value}); }

  // A JSON number or boolean (true is the integer 1). TypeError for text,
  // null, lists and objects: box numbers are never parsed from text here.
  static BoxNumber from_json(const Json& value);

  bool is_integer() const noexcept { return std::holds_alternative<Int128>(value_); }
  // The nearest double.
  double to_double() const noexcept;
  // An integer stays an integer (ValueError beyond 64 bits), a float a float.
  Json to_json() const;

  // ValueError when an exact integer result would pass 127 bits.
  friend BoxNumber operator+(const BoxNumber& a, const BoxNumber& b);
  friend BoxNumber operator-(const BoxNumber& a, const BoxNumber& b);
  friend BoxNumber operator*(const BoxNumber& a, const BoxNumber& b);
  // value / 2, always a float.
  BoxNumber half() const noexcept { return BoxNumber(to_double() / 2.0); }

 private:
  __extension__ using Int128 = __int128;
  explicit BoxNumber(Int128 value) : value_(value) {}

  std::variant<Int128, double> value_;
};

// The four numbers of a box given as a JSON list: TypeError when `bbox` is
// no list or holds a value that is no number, ValueError(`format_message`)
// when it does not hold exactly four.
std::array<BoxNumber, 4> read_box_numbers(const Json& bbox, std::string_view format_message);

// {height, width, center, area} of a box, every value a float.
struct BoxProperties {
  double height = 0.0;
  double width = 0.0;
  std::array<double, 2> center{};
  double area = 0.0;

  // {"height", "width", "center", "area"}, in this order.
  Json to_json() const;
  bool operator==(const BoxProperties&) const = default;
};

inline constexpr std::string_view kCocoBoxFormatMessage =
    "Bounding box must be in the format [x_min, y_min, width, height].";

// The properties of a COCO box: centre = (x_min + width / 2, y_min +
// height / 2), area = width x height. Nothing is clamped, sorted or checked
// for sign. The list form fails as read_box_numbers says.
BoxProperties calculate_bbox_properties(const Json& bbox);
BoxProperties calculate_bbox_properties(const std::array<double, 4>& bbox) noexcept;
BoxProperties calculate_bbox_properties(const std::array<BoxNumber, 4>& bbox);

}  // namespace orvane_data_processing::format_readers
