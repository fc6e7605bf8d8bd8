/*
 * Keeps the outcome of each expected frame of one video under one mutex and condition variable.
 * deliver finalizes a frame once, appends obtained paths in arrival order and may hold the decoded
 * picture within a byte budget. The wait methods block until a given frame, the index-th arrival
 * or every frame is final.
 */
#include "train_export/video/frame_arrivals.hpp"

#include <algorithm>
#include <iterator>

namespace orvane_data_processing::train_export {

FrameArrivals::FrameArrivals(const std::vector<std::int64_t>& expected) {
  for (const std::int64_t frame_num : expected) {
    // Duplicate frame numbers count once: expected [3, 1, 3] gives sorted {1, 3} and expected_ 2.
    if (outcomes_.try_emplace(frame_num).second) sorted_expected_.push_back(frame_num);
  }
  std::sort(sorted_expected_.begin(), sorted_expected_.end());
  expected_ = outcomes_.size();
}

namespace {

std::size_t image_bytes(const cv::Mat& image) {
  return image.total() * image.elemSize();
}

}  // namespace

void FrameArrivals::deliver(std::int64_t frame_num, std::optional<std::string> path,
                            cv::Mat image) {
  {
    std::lock_guard lock(mutex_);
    auto found = outcomes_.find(frame_num);
    // Unknown frames and repeat deliveries are ignored, so the first outcome wins.
    if (found == outcomes_.end() || found->second.has_value()) return;
    if (path) {
      obtained_.emplace_back(frame_num, *path);
      if (!image.empty()) hold(frame_num, std::move(image));
    }
    // Setting the outer optional makes the frame final; an inner nullopt records that it failed.
    found->second = std::move(path);
    ++final_;
  }
  changed_.notify_all();
}

void FrameArrivals::hold(std::int64_t frame_num, cv::Mat image) {
  const std::size_t bytes = image_bytes(image);
  if (bytes > kHeldImageBytes) return;  // never fits: keep what is held
  // Make room by letting go of later frames than this one.
  while (held_bytes_ + bytes > kHeldImageBytes && !held_images_.empty() &&
         std::prev(held_images_.end())->first > frame_num) {
    held_bytes_ -= image_bytes(std::prev(held_images_.end())->second);
    held_images_.erase(std::prev(held_images_.end()));
  }
  if (held_bytes_ + bytes > kHeldImageBytes) return;
  held_bytes_ += bytes;
  held_images_.emplace(frame_num, std::move(image));
}

cv::Mat FrameArrivals::take_image(std::int64_t frame_num) {
  std::lock_guard lock(mutex_);
  const auto found = held_images_.find(frame_num);
  // An empty Mat means the picture was never held or was evicted; the caller decodes it from its
  // file.
  if (found == held_images_.end()) return {};
  cv::Mat image = std::move(found->second);
  held_bytes_ -= image_bytes(image);
  held_images_.erase(found);
  return image;
}

std::optional<std::string> FrameArrivals::wait_for(std::int64_t frame_num) {
  std::unique_lock lock(mutex_);
  const auto found = outcomes_.find(frame_num);
  if (found == outcomes_.end()) return std::nullopt;
  // The iterator stays valid because outcomes_ receives no inserts after construction.
  changed_.wait(lock, [&] { return found->second.has_value(); });
  return *found->second;
}

std::optional<std::pair<std::int64_t, std::string>> FrameArrivals::wait_for_obtained(
    std::size_t index) {
  std::unique_lock lock(mutex_);
  // Finishing every frame also wakes the waiter, so an index that will never arrive does not block
  // forever.
  changed_.wait(lock, [&] { return obtained_.size() > index || final_ == expected_; });
  if (obtained_.size() > index) return obtained_[index];
  return std::nullopt;
}

std::vector<std::pair<std::int64_t, std::string>> FrameArrivals::wait_for_all() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return final_ == expected_; });
  return obtained_;
}

}  // namespace orvane_data_processing::train_export
