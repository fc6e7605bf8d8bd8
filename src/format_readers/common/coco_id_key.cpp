/*
 * Builds COCO id keys so that every whole number lands in one form. It is signed 64-bit when it
 * fits, BigUnsigned above that, and a double only for fractional or out-of-range values. This lets
 * the defaulted equality and hash() treat 1, unsigned 1, 1.0 and true as one key.
 */
#include "format_readers/common/coco_id_key.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include "core/errors.hpp"

namespace orvane_data_processing::format_readers {

CocoIdKey CocoIdKey::unsigned_integer(std::uint64_t value) {
  // Values up to 2^63 - 1 take the signed form, so an unsigned 5 and a signed 5 are equal keys.
  if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return integer(static_cast<std::int64_t>(value));
  }
  return CocoIdKey(Value{BigUnsigned{value}});
}

CocoIdKey CocoIdKey::real(double value) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  constexpr double kTwoTo64 = 18446744073709551616.0;
  // Traced: 3.0 and -0.0 become the integers 3 and 0, and 2^63 becomes BigUnsigned. 1.5, 1e20 and
  // infinity stay doubles, and so does NaN, which fails the trunc test.
  if (std::trunc(value) == value) {
    if (value >= -kTwoTo63 && value < kTwoTo63) return integer(static_cast<std::int64_t>(value));
    if (value >= kTwoTo63 && value < kTwoTo64) {
      return unsigned_integer(static_cast<std::uint64_t>(value));
    }
  }
  return CocoIdKey(Value{value});
}

CocoIdKey CocoIdKey::from_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return null();
    case Json::value_t::boolean:
      return boolean(value.get<bool>());
    case Json::value_t::number_integer:
      return integer(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return unsigned_integer(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return real(value.get<double>());
    case Json::value_t::string:
      return text(value.get_ref<const std::string&>());
    case Json::value_t::array:
      throw TypeError("unhashable type: 'list'");
    // Every other kind, objects included, is rejected with the 'dict' text.
    default:
      throw TypeError("unhashable type: 'dict'");
  }
}

std::size_t CocoIdKey::hash() const noexcept {
  // Each kind hashes apart; equal keys have equal forms, so equal hashes.
  const std::size_t kind_salt = value_.index() * 0x9e3779b97f4a7c15ull;
  // Null has index 0, so its hash is 0. Other kinds XOR their value's hash with the index times
  // the constant, so equal values of different kinds hash apart.
  return std::visit(
      [&](const auto& v) -> std::size_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return kind_salt;
        } else if constexpr (std::is_same_v<T, BigUnsigned>) {
          return std::hash<std::uint64_t>{}(v.value) ^ kind_salt;
        } else {
          return std::hash<T>{}(v) ^ kind_salt;
        }
      },
      value_);
}

}  // namespace orvane_data_processing::format_readers
