#pragma once
// Judges a file that was downloaded as an image: known signature (an error
// page saved in its place is named as such), decodable, at least 10x10.

#include <cstdint>
#include <optional>
#include <string>

namespace orvane_data_processing::train_export {

// Returns `local_filename` when the file passes; otherwise logs why, removes
// the file (when one exists) and returns nullopt. Never throws for an
// ordinary failure.
std::optional<std::string> check_image_validity(const std::string& local_filename,
                                                std::int64_t frame_num);

}  // namespace orvane_data_processing::train_export
