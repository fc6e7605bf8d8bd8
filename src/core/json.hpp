#pragma once
// The record type of the service: insertion-ordered JSON, so records keep the
// key order the backend and the writers rely on.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvane_data_processing {

using Json = nlohmann::ordered_json;

// Parses JSON text; throws ValueError with the parser's message on bad input.
Json parse_json(std::string_view text);

// Reads and parses a JSON file; throws FileNotFoundError or ValueError.
Json read_json_file(const std::string& path);

// The value at `key` when `object` is an object holding it, else nullptr.
const Json* find_key(const Json& object, std::string_view key);

// The value at `key`; KeyError('key') when `object` does not hold it.
const Json& require_key(const Json& object, std::string_view key);

// The text `value` holds; TypeError("<what> must be a str") for any other kind.
const std::string& require_text(const Json& value, std::string_view what);

}  // namespace orvane_data_processing
