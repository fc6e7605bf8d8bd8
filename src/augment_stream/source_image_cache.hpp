#pragma once
// Decoded source pictures kept between draws, by item id: a run draws each
// source many times, and fetching and decoding it once is enough. Least
// recently used pictures go first once the byte cap is reached; a picture
// is never changed after it is stored (the augmentation stage works on a
// copy), so the same pixels are shared by every draw. Safe across threads.

#include <cstddef>
#include <list>
#include <mutex>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <unordered_map>

namespace orvane_data_processing::augment_stream {

class SourceImageCache {
 public:
  static constexpr std::size_t kDefaultByteCap = 512u * 1024u * 1024u;

  explicit SourceImageCache(std::size_t byte_cap = kDefaultByteCap);

  std::optional<cv::Mat> find(const std::string& id);
  // A picture above the whole cap is not kept.
  void store(const std::string& id, const cv::Mat& image);

  std::size_t bytes() const;
  std::size_t size() const;

 private:
  struct Entry {
    std::string id;
    cv::Mat image;
    std::size_t bytes;
  };

  void evict_to(std::size_t bytes);

  const std::size_t byte_cap_;
  mutable std::mutex mutex_;  // guards everything below
  std::list<Entry> order_;    // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t bytes_ = 0;
};

}  // namespace orvane_data_processing::augment_stream
