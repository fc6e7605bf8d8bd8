#pragma once
// Pieces of the YOLO-style label text that several writers share.

#include <string>
#include <string_view>

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

// A number in fixed-point form with six decimals ("0.500000").
std::string fixed6(double value);

// A value as a real number: integers, reals and booleans as they are, a text
// that holds a number parsed leniently; anything else throws TypeError.
double to_float(const Json& value);

// The same, refusing texts (TypeError): for sizes read from items.
double number_to_float(const Json& value, std::string_view what);

// Limits a normalised value to [0, 1]: not below 1 becomes 1, then not above
// 0 becomes 0 (so a NaN ends as 1).
double clamp_unit(double value);

// The text after the last "/" of `filename`.
std::string image_name_of(std::string_view filename);

}  // namespace orvane_data_processing::train_export

namespace orvane_data_processing::train_export {

// True for null, false, zero, "" and empty lists or maps: the values the
// writers treat as "not given".
bool is_empty_value(const Json& value);

}  // namespace orvane_data_processing::train_export
