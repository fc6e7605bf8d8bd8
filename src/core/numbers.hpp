#pragma once
// Number parsing with the leniency users' files need (surrounding blanks, a
// sign, "_" between digits, inf/nan for floats), floor division and
// half-even rounding.

#include <cstdint>
#include <string_view>

namespace orvane_data_processing {

// Throws ValueError ("invalid literal for int() with base 10: '...'").
std::int64_t parse_int(std::string_view text);

// Throws ValueError ("could not convert string to float: '...'").
double parse_float(std::string_view text);

// Division and remainder rounding towards negative infinity; throws
// ValueError on a zero divisor.
std::int64_t floor_div(std::int64_t a, std::int64_t b);
std::int64_t floor_mod(std::int64_t a, std::int64_t b);
double floor_div(double a, double b);

// Rounds half to even at `ndigits` decimal places (ndigits may be negative).
double round_half_even(double value, int ndigits = 0);

}  // namespace orvane_data_processing
