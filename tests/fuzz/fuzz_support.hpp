#pragma once
// Small pieces the fuzz targets share.

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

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

}  // namespace orvane_data_processing::fuzzing
