/*
 * Checks the lenient number parsing and arithmetic helpers. parse_int and parse_float accept
 * surrounding whitespace, a sign and single underscores between digits, and refuse anything else
 * with a ValueError whose text quotes the input. floor_div and floor_mod round towards negative
 * infinity and refuse a zero divisor, while round_half_even decides ties on the exact binary value
 * of the double.
 */
#include "core/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ParseInt, AcceptsTheLenientDecimalForms) {
  // Leading zeros are allowed, and -9223372036854775808 parses even though its magnitude is one
  // above the int64 maximum.
  const std::pair<const char*, std::int64_t> cases[] = {
      {" 42 ", 42},
      {"+7", 7},
      {"-1_000", -1000},
      {"007", 7},
      {"\t-0\n", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(odp::parse_int(text), expected) << text;
}

TEST(ParseInt, RefusesEverythingElseWithTheUsualText) {
  // An underscore must sit between two digits, so "1__0", "_1" and "1_" fail, as do a lone sign,
  // blank text, a fraction, an exponent, a hex prefix and inner spaces.
  for (const char* text : {"1__0", "_1", "1_", "+", "", " ", "abc", "1.0", "1e3", "0x10", "1 2"}) {
    try {
      odp::parse_int(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const odp::ValueError& error) {
      // The message repeats the raw input, blanks included, inside single quotes.
      EXPECT_EQ(error.what(),
                "invalid literal for int() with base 10: '" + std::string(text) + "'");
    }
  }
  // A magnitude past the int64 range is a ValueError, not a wrapped value.
  EXPECT_THROW(odp::parse_int("99999999999999999999"), odp::ValueError);
}

TEST(ParseFloat, AcceptsNumbersAndSpecialNames) {
  const std::pair<const char*, double> cases[] = {
      {" 1.5 ", 1.5},        {"-2", -2.0},         {"1e3", 1000.0},        {"1E-3", 0.001},
      {".5", 0.5},           {"5.", 5.0},          {"1_000.2_5", 1000.25}, {"INF", kInf},
      {"-Infinity", -kInf},  {"+inf", kInf},       {"1e400", kInf},        {"1.5e+2_0", 1.5e20},
      {"2.5e-3_0", 2.5e-30}, {"4.9e-324", 5e-324}, {"-1e-400", -0.0},
  };
  for (const auto& [text, expected] : cases) {
    const double value = odp::parse_float(text);
    EXPECT_EQ(value, expected) << text;
    EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
  }
  EXPECT_TRUE(std::isnan(odp::parse_float("nAn")));
}

TEST(ParseFloat, RefusesMalformedText) {
  for (const char* text :
       {"1e", "e5", ".", "1._5", "1_.5", "1__0", "abc", "", "0x1p3", "infinit", "1.5.2", "- 1"}) {
    try {
      odp::parse_float(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const odp::ValueError& error) {
      EXPECT_EQ(error.what(), "could not convert string to float: '" + std::string(text) + "'");
    }
  }
}

TEST(FloorDivision, RoundsTowardsNegativeInfinity) {
  struct Case {
    std::int64_t a, b, quotient, remainder;
  };
  // Quotient and remainder keep a = b*q + r with r taking the divisor's sign: -7 by 2 gives -4 and
  // 1, since -4*2 + 1 = -7.
  for (const auto& [a, b, quotient, remainder] : std::initializer_list<Case>{{7, 2, 3, 1},
                                                                             {-7, 2, -4, 1},
                                                                             {7, -2, -4, -1},
                                                                             {-7, -2, 3, -1},
                                                                             {0, 3, 0, 0},
                                                                             {6, -3, -2, 0}}) {
    EXPECT_EQ(odp::floor_div(a, b), quotient) << a << " // " << b;
    EXPECT_EQ(odp::floor_mod(a, b), remainder) << a << " % " << b;
  }
  EXPECT_EQ(odp::floor_div(7.5, 2.0), 3.0);
  EXPECT_EQ(odp::floor_div(-7.5, 2.0), -4.0);
  EXPECT_EQ(odp::floor_div(7.5, -2.0), -4.0);
  // 0.0 divided by -1.0 floors to -0.0 and keeps the sign.
  EXPECT_TRUE(std::signbit(odp::floor_div(0.0, -1.0)));
}

TEST(FloorDivision, ZeroDivisorIsAnError) {
  EXPECT_THROW(odp::floor_div(std::int64_t{1}, std::int64_t{0}), odp::ValueError);
  EXPECT_THROW(odp::floor_mod(1, 0), odp::ValueError);
  EXPECT_THROW(odp::floor_div(1.0, 0.0), odp::ValueError);
}

TEST(RoundHalfEven, DecidesOnTheExactBinaryValue) {
  struct Case {
    double value;
    int ndigits;
    double expected;
  };
  // Only exact ties go to even: 0.125 becomes 0.12 and 0.375 becomes 0.38. A negative ndigits
  // rounds left of the point, so 1250 at -2 ties to 1200 and 1350 to 1400, and extreme ndigits
  // turn 1e300 at -301 into 0 while leaving 5e-324 at 400 unchanged.
  for (const auto& [value, ndigits, expected] : std::initializer_list<Case>{
           {2.675, 2, 2.67},  // stored just below the half
           {0.5, 0, 0.0},
           {1.5, 0, 2.0},
           {2.5, 0, 2.0},
           {-2.5, 0, -2.0},
           {0.125, 2, 0.12},
           {0.375, 2, 0.38},
           {1234.5, -1, 1230.0},
           {1250.0, -2, 1200.0},
           {1350.0, -2, 1400.0},
           {25.4, -1, 30.0},
           {15.5, -1, 20.0},
           {9.99, 1, 10.0},
           {1e300, -301, 0.0},
           {5e-324, 400, 5e-324},
           {1.0000000000000002, 15, 1.0},
       }) {
    EXPECT_EQ(odp::round_half_even(value, ndigits), expected) << value << " at " << ndigits;
  }
  // A negative value that rounds to zero keeps its sign, and NaN and infinity pass through
  // unchanged.
  EXPECT_TRUE(std::signbit(odp::round_half_even(-0.4)));
  EXPECT_TRUE(std::isnan(odp::round_half_even(std::nan(""), 2)));
  EXPECT_EQ(odp::round_half_even(kInf), kInf);
}

}  // namespace
