#pragma once
// Text forms of values for log lines and keys, as people read them in this
// service's logs: None/True/False, lists "[1, 2]", maps "{'a': 1}", strings
// bare at the top level and quoted ('x') inside containers.

#include <string>
#include <string_view>

#include "core/json.hpp"

namespace orvane_data_processing {

// The display form (a top-level string is returned as is).
std::string to_text(const Json& value);

// The quoted form (a string is returned as 'x'); used inside containers.
std::string to_repr(const Json& value);

// The name people see for a value's kind: int, float, bool, str, list,
// dict, NoneType.
std::string json_type_name(const Json& value);

// Text from outside data made safe for a log line: control characters and
// other unprintable code points escaped as the quoted form shows them (\n,
// \x1b, \u2028), so a name cannot break or forge a line. Unlike the quoted
// form, backslashes and quotes stay as they are.
std::string escape_unprintable(std::string_view text);

}  // namespace orvane_data_processing
