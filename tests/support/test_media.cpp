/*
 * Produces deterministic test media with OpenCV. make_test_image draws a per-pixel gradient, then
 * three rectangles from a generator seeded with `seed`. The encoders wrap such an image as JPEG or
 * PNG bytes. The video writers feed one image per frame, raising the seed by one each frame.
 */
#include "support/test_media.hpp"

#include <cctype>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <random>
#include <vector>

#include "core/errors.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::testing {
namespace {

std::string encode(const cv::Mat& image, const char* extension) {
  std::vector<unsigned char> bytes;
  // imencode picks the codec from the extension string, such as ".jpg".
  if (!cv::imencode(extension, image, bytes))
    throw Error(std::string("cannot encode ") + extension);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

cv::Mat make_test_image(int width, int height, std::uint32_t seed) {
  if (width <= 0 || height <= 0) throw ValueError("test image size must be positive");
  cv::Mat image(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Channels are blue, green, red. Blue rises across the width and green down the height; red
      // depends only on the seed, wrapped into a byte. For example, at width 200, x = 100 gives
      // blue 127.
      image.at<cv::Vec3b>(y, x) =
          cv::Vec3b(static_cast<uchar>(x * 255 / width), static_cast<uchar>(y * 255 / height),
                    static_cast<uchar>(seed * 37));
    }
  }
  std::mt19937 random(seed);
  for (int n = 0; n < 3; ++n) {
    const cv::Point corner(static_cast<int>(random() % static_cast<unsigned>(width)),
                           static_cast<int>(random() % static_cast<unsigned>(height)));
    // Each rectangle has its corner inside the image and sides from 1 up to half the size plus
    // one, so it may run past the edge.
    const cv::Point size(1 + static_cast<int>(random() % static_cast<unsigned>(width / 2 + 1)),
                         1 + static_cast<int>(random() % static_cast<unsigned>(height / 2 + 1)));
    const cv::Scalar colour(random() % 256, random() % 256, random() % 256);
    cv::rectangle(image, corner, corner + size, colour, cv::FILLED);
  }
  return image;
}

std::string make_test_jpeg(int width, int height, std::uint32_t seed) {
  return encode(make_test_image(width, height, seed), ".jpg");
}

std::string make_test_png(int width, int height, std::uint32_t seed) {
  return encode(make_test_image(width, height, seed), ".png");
}

void write_test_video(const std::string& path, int width, int height, double fps, int frames,
                      std::uint32_t seed) {
  const std::filesystem::path file(path);
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::string extension = file.extension().string();
  // The extension is lowercased, so ".MP4" also picks the MPEG-4 writer.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool mp4 = extension == ".mp4";
  const cv::Size size(width, height);
  cv::VideoWriter writer =
      mp4 ? cv::VideoWriter(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('m', 'p', '4', 'v'), fps,
                            size)
          : cv::VideoWriter(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, size);
  if (!writer.isOpened()) throw Error("cannot write the test video " + path);
  for (int frame = 0; frame < frames; ++frame) {
    // Each frame is drawn with seed + frame, so every frame uses its own seed.
    writer.write(make_test_image(width, height, seed + static_cast<std::uint32_t>(frame)));
  }
}

std::string make_test_video(int width, int height, double fps, int frames, std::uint32_t seed) {
  const TempDir folder;
  const std::string path = folder.file("video.mp4");
  write_test_video(path, width, height, fps, frames, seed);
  // Read while `folder` is still alive. The TempDir and the file are removed when the function
  // returns.
  return read_file(path);
}

}  // namespace orvane_data_processing::testing
