/*
 * Helpers that shape values for the download stages' log lines, create folders and lower-case
 * format names. field_text and loggable_error both end by escaping unprintable characters, and
 * loggable_error first redacts the URLs in the error text.
 */
#include "train_export/stage_support.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/logging.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {

std::string field_text(const Json& item, std::string_view key) {
  const Json* value = find_key(item, key);
  return value == nullptr ? std::string("None") : escape_unprintable(to_text(*value));
}

std::string loggable_error(const std::exception& error) {
  return escape_unprintable(redact_urls_in_text(error.what()));
}

void make_folders(const std::string& folder) {
  std::filesystem::create_directories(folder);
}

std::string lower_case(std::string_view text) {
  std::string lower(text);
  // Each byte passes through unsigned char because handing std::tolower a negative char value is
  // undefined behaviour. Bytes outside ASCII go through tolower as well.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace orvane_data_processing::train_export
