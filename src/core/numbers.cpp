/*
 * Parsing first builds a plain digit string, with blanks trimmed, "_" dropped and the sign handled
 * apart, then hands it to std::from_chars, which accepts neither blanks, "_" nor a leading "+".
 * Float overflow and underflow are resolved by hand to infinity or zero. Floor division corrects
 * C++'s truncating division. Half-even rounding decides on the exact decimal expansion of the
 * double.
 */
#include "core/numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing {

namespace {

// Besides ASCII whitespace, the four control characters \x1c to \x1f also count as blanks.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' ||
         (c >= '\x1c' && c <= '\x1f');
}

std::string_view strip_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Reads digits with single "_" only between two digits into `out`; returns
// the count of digits read, or -1 on a misplaced "_".
int read_digits(std::string_view text, std::size_t& pos, std::string& out) {
  // An "_" that comes first or is not followed by a digit stops the scan on that "_", so the
  // caller finds unread text and fails: "1_000" yields "1000", while "1__0" stops after "1".
  int count = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (is_digit(c)) {
      out += c;
      ++count;
      ++pos;
    } else if (c == '_' && count > 0 && pos + 1 < text.size() && is_digit(text[pos + 1])) {
      ++pos;
    } else {
      break;
    }
  }
  return count;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::string python_repr(std::string_view text) {
  return to_repr(Json(std::string(text)));
}

}  // namespace

std::int64_t parse_int(std::string_view text) {
  const auto fail = [&] {
    return ValueError("invalid literal for int() with base 10: " + python_repr(text));
  };
  const std::string_view body = strip_blanks(text);
  std::size_t pos = 0;
  std::string digits;
  // A "+" is dropped because from_chars rejects it; a "-" is kept in the digit string.
  if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) {
    if (body[pos] == '-') digits += '-';
    ++pos;
  }
  // Empty text, a lone sign and trailing characters all fail here; " -1_000 " parses to -1000.
  if (read_digits(body, pos, digits) == 0 || pos != body.size()) throw fail();
  std::int64_t value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    throw ValueError("integer out of range: " + python_repr(text));
  }
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) throw fail();
  return value;
}

double parse_float(std::string_view text) {
  const auto fail = [&] {
    return ValueError("could not convert string to float: " + python_repr(text));
  };
  std::string_view body = strip_blanks(text);
  bool negative = false;
  // The sign is taken off before the inf/nan checks, so "-Infinity" and "-nan" work, and the NaN
  // keeps its sign bit.
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(body, "nan")) {
    return negative ? -std::numeric_limits<double>::quiet_NaN()
                    : std::numeric_limits<double>::quiet_NaN();
  }

  std::string clean;
  std::size_t pos = 0;
  // At least one digit must appear before or after the point: "5." and ".5" pass, "." fails.
  int mantissa_digits = read_digits(body, pos, clean);
  if (pos < body.size() && body[pos] == '.') {
    clean += '.';
    ++pos;
    if (pos < body.size() && body[pos] == '_') throw fail();
    mantissa_digits += read_digits(body, pos, clean);
  }
  if (mantissa_digits == 0) throw fail();
  if (pos < body.size() && (body[pos] == 'e' || body[pos] == 'E')) {
    clean += 'e';
    ++pos;
    if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) clean += body[pos++];
    if (read_digits(body, pos, clean) == 0) throw fail();
  }
  if (pos != body.size()) throw fail();

  double value = 0.0;
  const auto result = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  // Out of range, the decimal magnitude decides: the position of the first nonzero digit relative
  // to the point, plus the exponent. "1e400" gives 0+400 >= 0, so infinity; "0.001e-400" gives
  // -3-400 < 0, so zero. An exponent too long for long long counts as plus or minus 100000.
  if (result.ec == std::errc::result_out_of_range) {
    // Too large becomes infinity and too small zero, as the C library does.
    const std::size_t e = clean.find('e');
    long long exponent = 0;
    if (e != std::string::npos) {
      // The "+" is skipped because the integer from_chars rejects it.
      const char* start = clean.data() + e + 1 + (clean[e + 1] == '+' ? 1 : 0);
      if (std::from_chars(start, clean.data() + clean.size(), exponent).ec != std::errc()) {
        exponent = clean[e + 1] == '-' ? -100000 : 100000;
      }
    }
    const std::string_view mantissa = std::string_view(clean).substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    // For "123.4", first 0 and point 3 give 2; for "0.001", first 4 and point 1 give -3.
    const long long magnitude = first < point
                                    ? static_cast<long long>(point - first) - 1
                                    : static_cast<long long>(point) - static_cast<long long>(first);
    value = exponent + magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc() || result.ptr != clean.data() + clean.size()) {
    throw fail();
  }
  return negative ? -value : value;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  if (b == 0) throw ValueError("integer division or modulo by zero");
  if (a == std::numeric_limits<std::int64_t>::min() && b == -1) {
    throw ValueError("integer division overflow");
  }
  std::int64_t quotient = a / b;
  // Truncation toward zero is moved down by one when the division is inexact and the signs differ:
  // -7 / 2 truncates to -3 and floors to -4.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --quotient;
  return quotient;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  if (b == 0) throw ValueError("integer division or modulo by zero");
  // Any value modulo -1 is 0, and returning early keeps INT64_MIN % -1, which overflows, from
  // being evaluated.
  if (b == -1) return 0;
  const std::int64_t remainder = a % b;
  // The remainder takes the divisor's sign: -7 mod 2 truncates to -1, and adding 2 gives 1.
  return (remainder != 0 && ((remainder < 0) != (b < 0))) ? remainder + b : remainder;
}

double floor_div(double a, double b) {
  if (b == 0.0) throw ValueError("float floor division by zero");
  double mod = std::fmod(a, b);
  // Example -7.0 // 2.0: fmod gives -1.0, (-7+1)/2 is -3, and the signs differ, so -4. A zero
  // result takes the sign of a / b, and the last step snaps div to the nearest integer.
  double div = (a - mod) / b;
  if (mod != 0.0 && ((b < 0) != (mod < 0))) div -= 1.0;
  if (div == 0.0) return std::copysign(0.0, a / b);
  double floored = std::floor(div);
  if (div - floored > 0.5) floored += 1.0;
  return floored;
}

double round_half_even(double value, int ndigits) {
  // Non-finite values and zeros come back unchanged; beyond 323 places the value is returned as
  // is, and below -308 places the result is a zero with the value's sign.
  if (!std::isfinite(value) || value == 0.0) return value;
  if (ndigits > 323) return value;
  if (ndigits < -308) return 0.0 * value;

  // The exact decimal expansion of the double: every double has at most 1074
  // fractional digits, so the rounding below decides on the exact value.
  char buffer[1500];
  const auto printed = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                     std::chars_format::fixed, 1080);
  const std::string_view text(buffer, static_cast<std::size_t>(printed.ptr - buffer));
  const std::size_t point = text.find('.');
  std::string digits(text.substr(0, point));
  const auto int_digits = static_cast<long long>(digits.size());
  digits.append(text.substr(point + 1));

  // keep counts the leading digits retained. Example 0.125 at 2 places: digits "0125…", keep 3,
  // kept "012", rest "5000…" is an exact tie and "2" is even, so the result is 0.12; 2.5 stays 2
  // and 3.5 becomes 4.
  const long long keep = int_digits + ndigits;
  if (keep < 0) return std::copysign(0.0, value);
  if (keep >= static_cast<long long>(digits.size())) return value;

  std::string kept = digits.substr(0, static_cast<std::size_t>(keep));
  const std::string_view rest = std::string_view(digits).substr(static_cast<std::size_t>(keep));
  bool round_up;
  if (rest[0] != '5') {
    round_up = rest[0] > '5';
  } else if (rest.find_first_not_of('0', 1) != std::string_view::npos) {
    round_up = true;
  } else {
    const char last = kept.empty() ? '0' : kept.back();
    round_up = (last - '0') % 2 == 1;
  }
  // An empty kept (keep 0, as with 60 at -2 places) becomes "0", so rounding up yields "1" and
  // 1e2, which is 100.
  if (kept.empty()) kept = "0";
  if (round_up) {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[i - 1];
    }
  }
  // kept holds the value times 10^ndigits, so the exponent -ndigits scales it back.
  kept += 'e';
  kept += std::to_string(-ndigits);
  double rounded = 0.0;
  const auto parsed = std::from_chars(kept.data(), kept.data() + kept.size(), rounded);
  if (parsed.ec == std::errc::result_out_of_range) {
    throw ValueError("rounded value too large to represent");
  }
  return std::copysign(rounded, value);
}

}  // namespace orvane_data_processing
