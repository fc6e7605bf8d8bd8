#pragma once
// The frames of one video as their downloads finish. Downloads deliver into
// it from their threads; the video writer takes each frame as soon as it is
// final, so encoding overlaps the downloads still running.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvane_data_processing::train_export {

class FrameArrivals {
 public:
  // `expected`: every frame number the video is to hold.
  explicit FrameArrivals(const std::vector<std::int64_t>& expected);

  // Records the outcome of one frame: its local path, or nullopt when it
  // could not be obtained. Thread-safe; each frame is delivered once.
  void deliver(std::int64_t frame_num, std::optional<std::string> path);

  // Blocks until `frame_num` is final; its path, or nullopt when it failed
  // or is not an expected frame.
  std::optional<std::string> wait_for(std::int64_t frame_num);

  // The `index`-th frame obtained, in the order they arrived; blocks until
  // it arrives, nullopt when every frame is final and fewer arrived.
  std::optional<std::pair<std::int64_t, std::string>> wait_for_obtained(std::size_t index);

  // Blocks until every frame is final; the obtained ones in arrival order.
  std::vector<std::pair<std::int64_t, std::string>> wait_for_all();

  // The expected frame numbers, ascending.
  const std::vector<std::int64_t>& expected_frames() const { return sorted_expected_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_map<std::int64_t, std::optional<std::optional<std::string>>> outcomes_;
  std::vector<std::pair<std::int64_t, std::string>> obtained_;
  std::vector<std::int64_t> sorted_expected_;
  std::size_t expected_ = 0;
  std::size_t final_ = 0;
};

}  // namespace orvane_data_processing::train_export
