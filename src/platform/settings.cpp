/*
 * Reads settings from environment variables: text as it is, or whole numbers checked against a
 * range.
 */
#include "platform/settings.hpp"

#include <cstdlib>

#include "core/errors.hpp"
#include "core/numbers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform {

std::string text_setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// An unparseable value and an out-of-range value end in the same ValueError. For example, with
// range 1 to 64, "0" gives "NAME must be a whole number from 1 to 64, not '0'".
std::int64_t whole_number_setting(const char* name, std::int64_t fallback, std::int64_t minimum,
                                  std::int64_t maximum) {
  const std::string text = text_setting(name);
  if (text.empty()) return fallback;
  try {
    const std::int64_t value = parse_int(text);
    if (value >= minimum && value <= maximum) return value;
  } catch (const ValueError&) {
    // Described below.
  }
  throw ValueError(std::string(name) + " must be a whole number from " + std::to_string(minimum) +
                   " to " + std::to_string(maximum) + ", not '" + text + "'");
}

}  // namespace orvane_data_processing::platform
