#pragma once
// Lexical path steps the path rules of this module are built from.

#include <cstddef>
#include <string>
#include <vector>

namespace orvane_data_processing::intake_helpers {

// The path made absolute against the working folder and normalised as text
// (no link is resolved).
std::string absolute_form(const std::string& path);

// Relative path from folder `base` to `path`, both in absolute form; "." when
// they are equal, leading ".." steps for a path outside the folder.
std::string relative_path(const std::string& path, const std::string& base);

// Cut at every "/"; an absolute path gives an empty first component.
std::vector<std::string> split_components(const std::string& path);

// Components from `first` on, joined by "/"; an empty component adds no
// separator after it.
std::string join_components(const std::vector<std::string>& components, std::size_t first = 0);

}  // namespace orvane_data_processing::intake_helpers
