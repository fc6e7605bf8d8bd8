#pragma once
// The key under which COCO-style files are joined (images by `id`,
// categories by `id`, annotations by `image_id` and `category_id`).
//
// Ids compare by value the way the tools that write these files compare
// them: 1, 1.0 and true are one id (as are 0, 0.0, -0.0 and false), while
// the text "1" is another; null is an id of its own. Arrays and objects are
// no ids. Keys hash, so tables of 100k+ images stay constant-time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/json.hpp"

namespace orvane_data_processing::format_readers {

class CocoIdKey {
 public:
  static CocoIdKey null() { return CocoIdKey(Value{}); }
  static CocoIdKey integer(std::int64_t value) { return CocoIdKey(Value{value}); }
  static CocoIdKey unsigned_integer(std::uint64_t value);
  static CocoIdKey boolean(bool value) { return integer(value ? 1 : 0); }
  // A whole value within 64 bits is the integer of that value.
  static CocoIdKey real(double value);
  static CocoIdKey text(std::string_view value) { return CocoIdKey(Value{std::string(value)}); }

  // TypeError ("unhashable type: 'list'", "... 'dict'") for arrays and objects.
  static CocoIdKey from_json(const Json& value);

  bool operator==(const CocoIdKey& other) const = default;
  std::size_t hash() const noexcept;

 private:
  // Integers above the signed range, kept apart so that no value has two forms.
  struct BigUnsigned {
    std::uint64_t value;
    bool operator==(const BigUnsigned&) const = default;
  };
  using Value = std::variant<std::monostate, std::int64_t, BigUnsigned, double, std::string>;

  explicit CocoIdKey(Value value) : value_(std::move(value)) {}

  Value value_;
};

struct CocoIdKeyHash {
  std::size_t operator()(const CocoIdKey& key) const noexcept { return key.hash(); }
};

}  // namespace orvane_data_processing::format_readers
