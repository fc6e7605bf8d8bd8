#pragma once
// Target files claimed by the items of one export. Two items whose names
// lead to the same file must not overwrite each other: the first claim wins
// and later items are skipped, so the annotation writers never describe a
// file that holds another item's media.

#include <mutex>
#include <string>
#include <unordered_set>

namespace orvane_data_processing::train_export {

class ClaimedPaths {
 public:
  // True when `path` was free and is now held by the caller; false when an
  // earlier item holds it. Safe to call from every stage worker at once.
  bool claim(const std::string& path);

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> paths_;
};

}  // namespace orvane_data_processing::train_export
