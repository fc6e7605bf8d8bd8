#pragma once
// The frames of one video as their downloads finish. Downloads deliver into
// it from their threads; the video writer takes each frame as soon as it is
// final, so encoding overlaps the downloads still running.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvane_data_processing::train_export {

class FrameArrivals {
 public:
  // Decoded pictures held for the writer, per video: ~30 frames of 1280x720.
  static constexpr std::size_t kHeldImageBytes = std::size_t{80} << 20;

  // `expected`: every frame number the video is to hold.
  explicit FrameArrivals(const std::vector<std::int64_t>& expected);

  // Records the outcome of one frame: its local path, or nullopt when it
  // could not be obtained. Thread-safe; each frame is delivered once.
  // `image`, when given, is the frame already decoded: it is held for the
  // writer while the held pictures stay within a memory budget (lowest frame
  // numbers first, as the writer needs them in that order); a frame that
  // does not fit is decoded again from its file.
  void deliver(std::int64_t frame_num, std::optional<std::string> path, cv::Mat image = {});

  // The held picture of `frame_num`, handed over once; empty when none.
  cv::Mat take_image(std::int64_t frame_num);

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
  void hold(std::int64_t frame_num, cv::Mat image);  // under mutex_

  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_map<std::int64_t, std::optional<std::optional<std::string>>> outcomes_;
  std::vector<std::pair<std::int64_t, std::string>> obtained_;
  std::map<std::int64_t, cv::Mat> held_images_;
  std::size_t held_bytes_ = 0;
  std::vector<std::int64_t> sorted_expected_;
  std::size_t expected_ = 0;
  std::size_t final_ = 0;
};

}  // namespace orvane_data_processing::train_export
