/*
 * Keeps a process-wide registry of one mutex per path text, with a count of users, so an entry
 * disappears when its last lock goes.
 */
#include "train_export/video/path_lock.hpp"

#include <unordered_map>

namespace orvane_data_processing::train_export {

struct PathLock::Entry {
  std::mutex mutex;
  std::size_t users = 0;
};

namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<PathLock::Entry>> entries;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

PathLock::PathLock(const std::string& path) : path_(path) {
  {
    Registry& shared = registry();
    std::lock_guard guard(shared.mutex);
    auto& slot = shared.entries[path_];
    if (!slot) slot = std::make_shared<Entry>();
    ++slot->users;
    entry_ = slot;
  }
  // The entry mutex is taken only after the registry mutex is released, so waiting on one path
  // never blocks locks on other paths.
  lock_ = std::unique_lock(entry_->mutex);
}

PathLock::~PathLock() {
  lock_.unlock();
  Registry& shared = registry();
  std::lock_guard guard(shared.mutex);
  if (--entry_->users == 0) shared.entries.erase(path_);
}

}  // namespace orvane_data_processing::train_export
