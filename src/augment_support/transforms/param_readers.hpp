#pragma once
// Typed reads of transform parameters held as Json, with the value and type
// errors every transform reports the same way.

#include <initializer_list>
#include <opencv2/core.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.hpp"

namespace orvane_data_processing::augment_transforms {

struct Range {
  double low = 0;
  double high = 0;
};

// A number (booleans refused): TypeError otherwise.
double read_number(const Json& value, std::string_view name);
// Exactly an integer: TypeError otherwise.
long long read_int(const Json& value, std::string_view name);
bool read_bool(const Json& value, std::string_view name);
std::string read_text(const Json& value, std::string_view name);
// The position of a text value among `choices`; TypeError for a value that
// is not text, ValueError naming the choices for any other text.
std::size_t read_choice(const Json& value, std::string_view name,
                        std::initializer_list<std::string_view> choices);
// A list of exactly `size` numbers.
std::vector<double> read_numbers(const Json& value, std::size_t size, std::string_view name);

// A list of two numbers, kept in the order given.
Range read_pair(const Json& value, std::string_view name);
// A list of two numbers, or one number x read as [-x, x] (or [x, -x] when x
// is negative). `held` receives the normalised list.
Range read_limit(const Json& value, std::string_view name, Json& held);

// ValueError unless low <= high.
void require_ordered(const Range& range, std::string_view name);

// An RGB colour given as a list of three numbers, each 0 to 255.
cv::Scalar read_colour(const Json& value, std::string_view name);
// ValueError unless both ends lie in [min, max].
void require_within(const Range& range, double min, double max, std::string_view name);
void require_within(double value, double min, double max, std::string_view name);

// A region of an image as fractions of its size: [x_min, y_min, x_max, y_max],
// each 0 to 1, min <= max.
struct RegionFractions {
  double x_min = 0, y_min = 0, x_max = 1, y_max = 1;
  // The region in pixels of an image of `size`.
  cv::Rect in(cv::Size size) const;
};
RegionFractions read_region(const Json& value, std::string_view name);

// A fill colour: one number for every channel or a list of up to four.
cv::Scalar read_fill(const Json& value, std::string_view name);

// The held Json list of a range.
Json range_json(const Json& low, const Json& high);

}  // namespace orvane_data_processing::augment_transforms
