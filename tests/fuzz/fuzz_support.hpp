#pragma once
// Small pieces the fuzz targets share.

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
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

// Writes the input to `relative_path` under a folder of this process's own
// (for readers that take a path, whose name and folder mean something to
// them) and returns the file's path.
inline std::string write_input_file(const std::string& relative_path, const std::uint8_t* data,
                                    std::size_t size) {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("odp_fuzz_" + std::to_string(::getpid()));
  const std::filesystem::path path = folder / relative_path;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path.string();
}

// Class-wise split counts whose "total" is not the sum of the four splits
// are a defect.
inline void require_consistent_totals(const Json& classwise_counts) {
  for (const auto& [name, counts] : classwise_counts.items()) {
    std::int64_t sum = 0;
    for (const char* split : {"train", "val", "test", "unassigned"}) {
      sum += counts.at(split).template get<std::int64_t>();
    }
    if (counts.at("total") != sum) std::abort();
  }
}

}  // namespace orvane_data_processing::fuzzing
