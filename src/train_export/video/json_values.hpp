#pragma once
// Small readers for the loosely typed fields of backend records.

#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

// True for values that count as "nothing given": null, false, 0, "", [], {}.
bool is_blank_value(const Json& value);

// The text at `key`; nullopt when absent or blank. Throws TypeError when a
// non-blank value is not text.
std::optional<std::string> optional_text(const Json& object, std::string_view key);

}  // namespace orvane_data_processing::train_export
