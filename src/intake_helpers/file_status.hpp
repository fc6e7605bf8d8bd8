#pragma once
// File-system queries of the partition builders. Sizes follow symbolic links,
// as the builders measure what a path names.

#include <cstdint>
#include <optional>
#include <string>

namespace orvane_data_processing::intake_helpers {

// The size of what `path` names, or nothing when it does not exist (or
// cannot be queried): the builders that skip missing files use this.
std::optional<std::int64_t> existing_file_size(const std::string& path);

// The size of what `path` names; throws FileNotFoundError when it is missing
// and IoError when it cannot be queried.
std::int64_t file_size_or_throw(const std::string& path);

}  // namespace orvane_data_processing::intake_helpers
