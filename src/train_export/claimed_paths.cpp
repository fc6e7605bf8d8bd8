#include "train_export/claimed_paths.hpp"

#include "core/paths.hpp"

namespace orvane_data_processing::train_export {

bool ClaimedPaths::claim(const std::string& path) {
  // "a//b" and "a/./b" name the same file as "a/b".
  std::string key = path_normalize(path);
  const std::lock_guard lock(mutex_);
  return paths_.insert(std::move(key)).second;
}

}  // namespace orvane_data_processing::train_export
