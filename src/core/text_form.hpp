#pragma once
// Text forms of values for log lines and keys, as people read them in this
// service's logs: None/True/False, lists "[1, 2]", maps "{'a': 1}", strings
// bare at the top level and quoted ('x') inside containers.

#include <string>

#include "core/json.hpp"

namespace orvane_data_processing {

// The display form (a top-level string is returned as is).
std::string to_text(const Json& value);

// The quoted form (a string is returned as 'x'); used inside containers.
std::string to_repr(const Json& value);

}  // namespace orvane_data_processing
