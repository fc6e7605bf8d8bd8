#pragma once
// Safe extraction of dataset archives (ZIP, tar with or without gzip, bzip2
// or xz, 7z, RAR: what libarchive reads). Archives come from users and
// URLs, so their member names never pick a path outside the destination:
// absolute names, ".." steps, links and special files are refused (logged
// and left out, the rest is extracted), and the member count and the bytes
// written are capped (the extraction fails past a cap).

#include <cstdint>
#include <filesystem>

namespace orvane_data_processing::platform::server {

struct ArchiveLimits {
  std::uint64_t max_members = 1'000'000;
  std::uint64_t max_total_bytes = 200ull * 1024 * 1024 * 1024;  // uncompressed
};

// Whether libarchive recognises the file as an archive it can list.
bool is_extractable_archive(const std::filesystem::path& archive);

struct ExtractionResult {
  std::uint64_t files = 0;
  std::uint64_t refused = 0;  // members left out by the rules above
};

// Extracts `archive` into `destination`, which must not exist yet: members
// land in a temporary sibling folder renamed to `destination` once all of
// them are written, so a failed extraction leaves nothing under that name.
// Throws IoError for an unreadable archive, a cap passed or a write failure.
ExtractionResult extract_archive(const std::filesystem::path& archive,
                                 const std::filesystem::path& destination,
                                 const ArchiveLimits& limits = {});

}  // namespace orvane_data_processing::platform::server
