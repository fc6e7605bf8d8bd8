#pragma once
// ASCII lower-casing for the names the scan and the builders compare
// (extensions, split folder names): other bytes stay as they are.

#include <string>
#include <string_view>

namespace orvane_data_processing::intake_helpers {

inline std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace orvane_data_processing::intake_helpers
