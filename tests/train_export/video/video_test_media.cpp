/*
 * Makes flat grey test frames and reads frame numbers back from a video by inverting the level
 * rule. Frame n gets level 20 + 5n, and a read-back mean m gives round((m + 3 - 20) / 5). For
 * example, frame 2 is stored at 30 and read as about 27; 27 + 3 - 20 = 10, and 10 divided by 5
 * gives 2. Rounding to the 5-level step absorbs coding error under 2.5 levels.
 */
#include "video_test_media.hpp"

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <stdexcept>

namespace orvane_data_processing::testing {
namespace {
constexpr int kFirstLevel = 20;
constexpr int kLevelStep = 5;
// mp4v's colour conversion reads flat frames back about 3 levels darker.
constexpr double kCodingShift = 3.0;
}  // namespace

int level_of_frame(int frame_num) {
  return kFirstLevel + frame_num * kLevelStep;
}

std::string flat_jpeg(int width, int height, int level) {
  const cv::Mat image(height, width, CV_8UC3, cv::Scalar(level, level, level));
  std::vector<unsigned char> bytes;
  cv::imencode(".jpg", image, bytes);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<int> frame_numbers_in_video(const std::string& video_path) {
  cv::VideoCapture reader(video_path);
  // Throws rather than returning an empty list, so an unreadable video is not mistaken for one
  // with no frames.
  if (!reader.isOpened()) throw std::runtime_error("cannot open " + video_path);
  std::vector<int> numbers;
  cv::Mat frame;
  while (reader.read(frame)) {
    // The frames are flat grey, so the mean of the first channel stands for the whole frame.
    const double level = cv::mean(frame)[0];
    numbers.push_back(
        static_cast<int>(std::lround((level + kCodingShift - kFirstLevel) / kLevelStep)));
  }
  return numbers;
}

std::pair<int, int> video_frame_size(const std::string& video_path) {
  cv::VideoCapture reader(video_path);
  if (!reader.isOpened()) throw std::runtime_error("cannot open " + video_path);
  return {static_cast<int>(reader.get(cv::CAP_PROP_FRAME_WIDTH)),
          static_cast<int>(reader.get(cv::CAP_PROP_FRAME_HEIGHT))};
}

}  // namespace orvane_data_processing::testing
