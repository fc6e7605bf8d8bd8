#include "train_export/video/frame_arrivals.hpp"

#include <algorithm>

namespace orvane_data_processing::train_export {

FrameArrivals::FrameArrivals(const std::vector<std::int64_t>& expected) {
  for (const std::int64_t frame_num : expected) {
    if (outcomes_.try_emplace(frame_num).second) sorted_expected_.push_back(frame_num);
  }
  std::sort(sorted_expected_.begin(), sorted_expected_.end());
  expected_ = outcomes_.size();
}

void FrameArrivals::deliver(std::int64_t frame_num, std::optional<std::string> path) {
  {
    std::lock_guard lock(mutex_);
    auto found = outcomes_.find(frame_num);
    if (found == outcomes_.end() || found->second.has_value()) return;
    if (path) obtained_.emplace_back(frame_num, *path);
    found->second = std::move(path);
    ++final_;
  }
  changed_.notify_all();
}

std::optional<std::string> FrameArrivals::wait_for(std::int64_t frame_num) {
  std::unique_lock lock(mutex_);
  const auto found = outcomes_.find(frame_num);
  if (found == outcomes_.end()) return std::nullopt;
  changed_.wait(lock, [&] { return found->second.has_value(); });
  return *found->second;
}

std::optional<std::pair<std::int64_t, std::string>> FrameArrivals::wait_for_obtained(
    std::size_t index) {
  std::unique_lock lock(mutex_);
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
