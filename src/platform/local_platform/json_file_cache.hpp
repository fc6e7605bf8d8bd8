#pragma once
// Parsed JSON files kept in memory while they stay unchanged on disk. The
// item files of a large dataset are megabytes of JSON and every page request
// reads one; parsing it once per change instead of once per request keeps the
// local platform from being the slow end of an export. Internal to the local
// platform.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/json.hpp"

namespace orvane_data_processing::platform {

class JsonFileCache {
 public:
  // The parsed content of the file at `path`; null when it is not a regular
  // file. A file whose modification time or size changed since it was
  // cached is parsed again, and so is a file modified less than a second
  // before it was cached: file times are coarse, and a rewrite within the
  // same tick would keep both time and size. A parse error is thrown and
  // nothing is kept.
  // Safe to call from many threads: concurrent readers of one changed file
  // wait for a single parse.
  std::shared_ptr<const Json> load(const std::string& path);

 private:
  struct Entry {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    std::shared_ptr<const Json> content;
  };

  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace orvane_data_processing::platform
