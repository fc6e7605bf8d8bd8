#pragma once
// Base64 as request bodies carry it.

#include <string>
#include <string_view>

namespace orvane_data_processing::augment_api_core {

// Standard Base64, leniently: characters outside the alphabet (line breaks,
// blanks) are skipped; a length that is not a whole number of quads, or
// padding anywhere but at the end, is a ValueError.
std::string decode_base64(std::string_view text);

}  // namespace orvane_data_processing::augment_api_core
