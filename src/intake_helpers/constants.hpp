#pragma once
// Constants shared by the scan, the partition builders and the upload side.
// They are fixed for the life of the process.

#include <array>
#include <cstdint>
#include <string_view>

namespace orvane_data_processing::intake_helpers {

// Largest byte total of one sample partition (2 GiB). A partition may hold
// exactly this much; one byte more closes it.
inline constexpr std::int64_t MAX_PARTITION_SIZE_BYTES = 2147483648;

// One mebibyte: partition and dataset sizes are reported in whole MiB.
inline constexpr std::int64_t BYTES_PER_MIB = 1048576;

// Extensions are lower case and start with a dot; a scan compares the
// lower-cased extension of a path with whole entries.
inline constexpr std::array<std::string_view, 7> ANNOTATION_EXTENSIONS{
    ".json", ".txt", ".xml", ".ndjson", ".yaml", ".csv", ".ini"};

// Images first, then videos. TIFF images are accepted under both spellings.
inline constexpr std::array<std::string_view, 14> SAMPLES_EXTENSIONS{
    ".jpg", ".jpeg", ".png", ".bmp", ".tif", ".tiff", ".webp",
    ".mp4", ".avi",  ".mov", ".wmv", ".flv", ".mkv",  ".webm"};

inline constexpr std::array<std::string_view, 10> COMPRESSED_EXTENSIONS{
    ".zip", ".tar", ".tar.gz", ".tar.bz2", ".tar.xz", ".gz", ".bz2", ".xz", ".7z", ".rar"};

inline constexpr std::string_view ANNOTATION_PARTITION_TYPE = "annotation";
inline constexpr std::string_view SAMPLES_PARTITION_TYPE = "samples";

}  // namespace orvane_data_processing::intake_helpers
