#pragma once
// Size measurement of local files, folder trees and lists of paths, in whole
// mebibytes (a started mebibyte counts in full).

#include <cstdint>
#include <string>
#include <vector>

namespace orvane_data_processing::intake_helpers {

// ceil(bytes / 1048576) for a non-negative byte count: 0 gives 0, 1 to
// 1048576 give 1, one byte more gives 2.
std::int64_t mib_rounded_up(std::int64_t bytes);

// Bytes of the regular files under `path`: a regular file counts its own
// size; a folder (entered also through a link given here) counts every
// regular file below it, with no folder left out. Symbolic links found as
// entries, special files and anything missing or unreadable count 0.
std::int64_t get_size_bytes(const std::string& path);

// get_size_bytes of one path or of the sum over a list, in whole MiB. The
// same file reached twice counts twice.
std::int64_t get_size_mb(const std::string& path);
std::int64_t get_size_mb(const std::vector<std::string>& paths);

}  // namespace orvane_data_processing::intake_helpers
