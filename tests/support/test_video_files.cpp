/*
 * Writes a small synthetic video for tests. It makes any missing parent folders, then picks the
 * "mp4v" codec for paths ending in ".mp4" and MJPG for all others. It opens an OpenCV writer at
 * the given size and rate and appends `frames` generated images.
 */
#include "support/test_video_files.hpp"

#include <filesystem>
#include <opencv2/videoio.hpp>

#include "core/errors.hpp"
#include "support/test_media.hpp"

namespace orvane_data_processing::testing {

void write_test_video(const std::string& path, int width, int height, double fps, int frames) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  const bool mp4 = path.size() >= 4 && path.compare(path.size() - 4, 4, ".mp4") == 0;
  const int codec = mp4 ? cv::VideoWriter::fourcc('m', 'p', '4', 'v')
                        : cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
  cv::VideoWriter writer(path, codec, fps, cv::Size(width, height));
  if (!writer.isOpened()) throw Error("cannot write the test video " + path);
  for (int frame = 0; frame < frames; ++frame) {
    // Each frame is seeded with its 1-based index, so the frames differ from one another. A video
    // of 3 frames uses the seeds 1, 2 and 3.
    writer.write(make_test_image(width, height, static_cast<std::uint32_t>(frame + 1)));
  }
}

}  // namespace orvane_data_processing::testing
