/*
 * Keeps a recency list of entries plus a map from id to list position, so lookups, moves to the
 * front and evictions from the back each touch a single node.
 */
#include "augment_stream/source_image_cache.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {

SourceImageCache::SourceImageCache(std::size_t byte_cap) : byte_cap_(byte_cap) {}

std::optional<cv::Mat> SourceImageCache::find(const std::string& id) {
  std::lock_guard lock(mutex_);
  const auto found = index_.find(id);
  if (found == index_.end()) return std::nullopt;
  // Moves the hit to the front without copying; the map's iterator stays valid.
  order_.splice(order_.begin(), order_, found->second);
  return found->second->image;
}

void SourceImageCache::store(const std::string& id, const cv::Mat& image) {
  const std::size_t size = image.total() * image.elemSize();
  if (size > byte_cap_) return;
  std::lock_guard lock(mutex_);
  // A stored id is removed first so its bytes are not counted twice.
  if (const auto found = index_.find(id); found != index_.end()) {
    bytes_ -= found->second->bytes;
    order_.erase(found->second);
    index_.erase(found);
  }
  // Example: with cap 100 and 80 held, a new 30 evicts from the back until at most 70 remain; size
  // never exceeds the cap here, so the subtraction cannot wrap.
  evict_to(byte_cap_ - size);
  order_.push_front(Entry{id, image, size});
  index_[id] = order_.begin();
  bytes_ += size;
}

std::size_t SourceImageCache::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t SourceImageCache::size() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

void SourceImageCache::evict_to(std::size_t bytes) {
  while (bytes_ > bytes && !order_.empty()) {
    bytes_ -= order_.back().bytes;
    index_.erase(order_.back().id);
    order_.pop_back();
  }
}

}  // namespace orvane_data_processing::augment_stream
