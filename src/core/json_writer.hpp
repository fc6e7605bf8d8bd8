#pragma once
// Writes JSON text in the service's own observable form: separators ", " and
// ": " (compact) or "," + newline with `indent` spaces, non-ASCII escaped as
// \uXXXX, floats in shortest round-trip form with at least one fractional
// digit (30.0, 29.97, 1e-05, 1e+16), integers distinct from floats.

#include <optional>
#include <string>

#include "core/json.hpp"

namespace orvane_data_processing {

struct JsonWriteOptions {
  std::optional<int> indent;  // nullopt: one line with ", " and ": "
  bool ensure_ascii = true;
};

std::string dump_json(const Json& value, const JsonWriteOptions& options = {});

// Appends to `out` instead of returning a new string (large files).
void dump_json_to(std::string& out, const Json& value, const JsonWriteOptions& options = {});

// Writes `value` to `path` (truncating); throws IoError on failure.
void write_json_file(const std::string& path, const Json& value,
                     const JsonWriteOptions& options = {});

// Shortest round-trip text of a double: 30.0, 29.97, 1e-05, 1e+16, inf, nan.
std::string format_float(double value);

}  // namespace orvane_data_processing
