#pragma once
// Numbers taken from annotation files, with the leniency users' files need.
//
// "As a float": a number, a boolean (true 1.0, false 0.0) or a text holding
// a decimal number (blanks around it, a sign, "_" between digits, inf and nan
// allowed, as parse_float reads it).
// "As an integer": a number (a fraction truncated toward zero), a boolean or
// a text holding a whole decimal number (as parse_int reads it). A value
// that does not fit 64 bits (1e300, inf, nan) fails: ValueError.
// Anything else (null, lists, objects) fails with TypeError.

#include <cstdint>

#include "core/json.hpp"

namespace orvane_data_processing::format_readers {

double value_as_float(const Json& value);
std::int64_t value_as_int(const Json& value);

// A float truncated toward zero; ValueError for nan, infinities and values
// outside the 64-bit range ("cannot convert float inf to integer").
std::int64_t truncate_to_int(double value);

}  // namespace orvane_data_processing::format_readers
