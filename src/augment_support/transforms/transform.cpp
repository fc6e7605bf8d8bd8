/*
 * Base of the transforms. It binds keywords against a declaration, keeps the bound parameters as a
 * JSON object keyed by name together with the names that were given explicitly, and checks p. The
 * readers take values from params_ and, through hold, write back the normalised form, so repr
 * shows the normalised values. They use the bound parameters, so derived constructors call them
 * only after this base constructor.
 */
#include "augment_support/transforms/transform.hpp"

#include <algorithm>

#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_transforms {

Transform::Transform(const Declaration& declaration, const Json& keywords)
    : class_name_(declaration.class_name) {
  BoundArguments bound = bind_arguments(declaration, kwargs(keywords));
  params_ = bound.values();
  given_ = bound.given();
  // p is optional; a declaration without it leaves p_ at its default.
  if (const Json* p = odp::find_key(params_, "p")) {
    p_ = p->get<double>();
    // The negated test also rejects NaN.
    if (!(p_ >= 0.0 && p_ <= 1.0)) {
      throw odp::ValueError(class_name_ + ": p must be between 0 and 1, got " + odp::to_text(*p));
    }
  }
}

const Json& Transform::param(std::string_view name) const {
  const Json* value = odp::find_key(params_, name);
  if (value == nullptr) {
    throw AttributeError("'" + class_name_ + "' object has no attribute '" + std::string(name) +
                         "'");
  }
  return *value;
}

void Transform::hold(std::string_view name, Json value) {
  params_[std::string(name)] = std::move(value);
}

Range Transform::read_ordered_limit(std::string_view name) {
  Json held;
  const Range range = read_limit(param(name), name, held);
  require_ordered(range, name);
  // The normalised value replaces the raw one, so repr shows it.
  hold(name, std::move(held));
  return range;
}

bool Transform::was_given(std::string_view name) const {
  return std::find(given_.begin(), given_.end(), name) != given_.end();
}

void Transform::merge_range_ends(std::string_view range, std::string_view lower,
                                 std::string_view upper) {
  const Json& low = param(lower);
  const Json& high = param(upper);
  if (low.is_null() && high.is_null()) return;
  // Giving the range and either end together is an error; when only the ends are set, the range
  // keeps its default.
  if (was_given(range)) {
    throw odp::ValueError(class_name_ + ": give either " + std::string(range) + " or " +
                          std::string(lower) + "/" + std::string(upper) + ", not both");
  }
  const Json& list = param(range);
  if (!list.is_array() || list.size() != 2) {
    throw_argument_type_error(range, "a list of two values", list);
  }
  // For example, a range of [1, 5] with lower 2 and upper null becomes [2, 5].
  hold(range, range_json(low.is_null() ? list[0] : low, high.is_null() ? list[1] : high));
}

Range Transform::read_ordered_range(std::string_view name, std::optional<double> single_low) {
  const Json& value = param(name);
  if (value.is_number() && !value.is_boolean()) {
    // With single_low 0, a value of 0.3 gives 0..0.3; without it, the range is 0.3..0.3. Booleans
    // are kept out of this single-number form.
    const Json low = single_low ? Json(*single_low) : value;
    const Range range{read_number(low, name), read_number(value, name)};
    require_ordered(range, name);
    hold(name, range_json(low, value));
    return range;
  }
  // A pair is checked but not rewritten in params_.
  const Range range = read_pair(value, name);
  require_ordered(range, name);
  return range;
}

std::string Transform::repr() const {
  std::string text = class_name_ + "(";
  bool first = true;
  for (const auto& [name, value] : params_.items()) {
    if (!first) text += ", ";
    first = false;
    text += name + "=" + odp::to_repr(value);
  }
  return text + ")";
}

void require_rgb_image(const cv::Mat& image, std::string_view transform, bool allow_gray) {
  const bool channels_ok = image.channels() == 3 || (allow_gray && image.channels() == 1);
  // Rejects empty images, any depth other than 8-bit, and channel counts outside those allowed.
  if (image.empty() || image.depth() != CV_8U || !channels_ok) {
    throw odp::ValueError(std::string(transform) + " expects a non-empty 8-bit " +
                          (allow_gray ? "image with 1 or 3 channels" : "RGB image"));
  }
}

}  // namespace orvane_data_processing::augment_transforms
