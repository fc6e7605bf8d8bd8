#pragma once
// Small pieces shared by the export's download stages.

#include <exception>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

// The text of a Json string field for log lines: the string itself, or the
// value's display form (None when absent); unprintable characters escaped,
// since the value comes from outside data.
std::string field_text(const Json& item, std::string_view key);

// An error's text as it may appear in a log line: URLs inside it keep no
// query (signed URLs carry their secrets there), unprintable characters are
// escaped (names from outside data end up in error texts).
std::string loggable_error(const std::exception& error);

// Creates `folder` and its parents; an existing folder is no error.
void make_folders(const std::string& folder);

// The lower-case form of ASCII text (format names).
std::string lower_case(std::string_view text);

}  // namespace orvane_data_processing::train_export
