#pragma once
// Small pieces the fuzz targets share.

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/errors.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::fuzzing {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The service logs freely; a fuzzer running millions of inputs must not.
inline void silence_logs() {
  static const bool silenced = [] {
    spdlog::set_level(spdlog::level::off);
    return true;
  }();
  (void)silenced;
}

// The input read as JSON, or nullopt for bytes that are not (the readers
// behind the parser never see those).
inline std::optional<Json> parse_input(const std::uint8_t* data, std::size_t size) {
  try {
    return parse_json(as_text(data, size));
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Runs `read`; our own errors are the expected end of a bad input, anything
// else escapes to the fuzzer.
template <typename Read>
void guarded(Read read) {
  try {
    read();
  } catch (const Error&) {
  }
}

}  // namespace orvane_data_processing::fuzzing
