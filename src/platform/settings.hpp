#pragma once
// Settings read from the environment (each listed by `orvane-job --help`).

#include <cstdint>
#include <string>

namespace orvane_data_processing::platform {

// The variable's value, "" when unset.
std::string text_setting(const char* name);

// A whole number in [minimum, maximum]; `fallback` when unset or empty.
// ValueError naming the setting for anything else.
std::int64_t whole_number_setting(const char* name, std::int64_t fallback, std::int64_t minimum,
                                  std::int64_t maximum);

}  // namespace orvane_data_processing::platform
