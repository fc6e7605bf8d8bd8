#include "platform/local_platform/json_file_cache.hpp"

#include <chrono>

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::platform {
namespace {

// Longer than any file system's time-stamp granularity.
constexpr auto kSettleTime = std::chrono::seconds(1);

}  // namespace

std::shared_ptr<const Json> JsonFileCache::load(const std::string& path) {
  // One lock over look-up and parse: the local platform serves few files,
  // and a second reader of a file being parsed should wait, not parse too.
  std::lock_guard lock(mutex_);
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::is_regular_file(status)) {
    entries_.erase(path);
    return nullptr;
  }
  const auto modified = fs::last_write_time(path, error);
  if (error) return nullptr;
  const auto size = fs::file_size(path, error);
  if (error) return nullptr;
  auto found = entries_.find(path);
  if (found != entries_.end() && found->second.modified == modified && found->second.size == size) {
    return found->second.content;
  }
  entries_.erase(path);
  const auto cached_at = fs::file_time_type::clock::now();
  auto content = std::make_shared<const Json>(read_json_file(path));
  // A file written just now may change again without its time or size
  // showing it: serve it, but parse it again next time.
  if (cached_at - modified >= kSettleTime) entries_[path] = Entry{modified, size, content};
  return content;
}

}  // namespace orvane_data_processing::platform
