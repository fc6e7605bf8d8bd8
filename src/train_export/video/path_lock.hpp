#pragma once
// One lock per path text, held while an item works on that path, so two
// items that would produce the same file run one after the other.

#include <memory>
#include <mutex>
#include <string>

namespace orvane_data_processing::train_export {

class PathLock {
 public:
  explicit PathLock(const std::string& path);
  ~PathLock();
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;

  struct Entry;

 private:
  std::string path_;
  std::shared_ptr<Entry> entry_;
  std::unique_lock<std::mutex> lock_;
};

}  // namespace orvane_data_processing::train_export
