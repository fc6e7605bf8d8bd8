// Assembles a 300-frame 1280x720 video from frames served by the local
// platform, then encodes the same JPEG files with the ffmpeg command line to
// the same codec (mpeg4, the "mp4v" tag), and prints frames per second of
// both and their ratio. Usage: bench_video_assembly [frames] [width] [height]

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>

#include "common/clock.hpp"
#include "core/json.hpp"
#include "platform/local_platform/local_platform.hpp"
#include "train_export/video/codec_probe.hpp"
#include "train_export/video/video_export.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::bench::Clock;
using odp::bench::seconds_since;

namespace {

// A frame with content an encoder has to work for: a gradient, a moving
// block and some noise.
std::vector<unsigned char> make_frame(int index, int width, int height) {
  cv::Mat image(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    auto* row = image.ptr<cv::Vec3b>(y);
    for (int x = 0; x < width; ++x) {
      row[x] = cv::Vec3b(static_cast<uchar>((x + index * 3) % 256), static_cast<uchar>(y % 256),
                         static_cast<uchar>((x + y) % 256));
    }
  }
  cv::rectangle(image, cv::Rect((index * 7) % (width - 200), height / 3, 200, 150),
                cv::Scalar(20, 200, 240), cv::FILLED);
  cv::Mat noise(height, width, CV_8UC3);
  cv::randu(noise, 0, 24);
  image += noise;
  std::vector<unsigned char> bytes;
  cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
  return bytes;
}

int video_frame_count(const std::string& path) {
  cv::VideoCapture reader(path, cv::CAP_FFMPEG);
  return reader.isOpened() ? static_cast<int>(reader.get(cv::CAP_PROP_FRAME_COUNT)) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  const int width = argc > 2 ? std::atoi(argv[2]) : 1280;
  const int height = argc > 3 ? std::atoi(argv[3]) : 720;
  spdlog::set_level(std::getenv("BENCH_VERBOSE") ? spdlog::level::info : spdlog::level::warn);

  const fs::path work =
      fs::temp_directory_path() / ("bench_video_assembly_" + std::to_string(getpid()));
  fs::create_directories(work / "frames");
  odp::train_export::set_codec_probe_dir((work / "frames").string());

  odp::platform::LocalPlatform platform({(work / "platform").string()});
  odp::Json frame_entries = odp::Json::object();
  for (int i = 0; i < frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d.jpg", i);
    const auto bytes = make_frame(i, width, height);
    for (const fs::path& target :
         {work / "platform/objects/bench/clip" / name, work / "frames" / name}) {
      fs::create_directories(target.parent_path());
      std::ofstream(target, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    frame_entries[std::to_string(i)] = {
        {"filename", name},
        {"fileLocation", platform.object_url(std::string("bench/clip/") + name)}};
  }
  const odp::Json item = {{"_id", "bench"},
                          {"fps", 30},
                          {"fileInfo", {{{"frames", frame_entries}}}},
                          {"annotationInfo", {{{"version", "v1.0"}, {"itemSetType", "train"}}}}};

  // Each side runs a few times and keeps its best run: the machine may be
  // shared, and the best run is the one least disturbed by others.
  constexpr int kRuns = 3;
  double ours = 1e30;
  bool written = true;
  std::string our_video;
  for (int run = 0; run < kRuns; ++run) {
    const std::string export_folder = (work / ("export" + std::to_string(run))).string();
    const auto start = Clock::now();
    written =
        odp::train_export::create_video_from_frames_mscoco(item, export_folder, "v1.0") && written;
    ours = std::min(ours, seconds_since(start));
    our_video = export_folder + "/videos/train/clip.mp4";
  }
  const int our_frames = written ? video_frame_count(our_video) : 0;

  // ffmpeg is asked for the bit rate our file came out at: its own default
  // (200 kb/s) writes a small fraction of the bits and so skips most of the
  // encoder's work. It runs both with one encoding thread, like OpenCV's
  // writer, and with its default slice threads.
  const double our_bit_rate =
      written ? static_cast<double>(fs::file_size(our_video)) * 8 * 30 / std::max(our_frames, 1)
              : 0;
  const std::string ffmpeg_video = (work / "ffmpeg.mp4").string();
  const auto run_ffmpeg = [&](const std::string& threads, double& seconds) {
    const std::string command =
        "ffmpeg -nostdin -y -loglevel error -framerate 30 -i '" + (work / "frames").string() +
        "/%06d.jpg' -c:v mpeg4 -vtag mp4v -b:v " + std::to_string(std::llround(our_bit_rate)) +
        " " + threads + " '" + ffmpeg_video + "'";
    seconds = 1e30;
    int frames_written = 0;
    for (int run = 0; run < kRuns; ++run) {
      const auto ffmpeg_start = Clock::now();
      const int status = std::system(command.c_str());
      seconds = std::min(seconds, seconds_since(ffmpeg_start));
      frames_written = status == 0 ? video_frame_count(ffmpeg_video) : 0;
    }
    return frames_written;
  };
  double baseline_default = 0;
  const int default_frames = run_ffmpeg("", baseline_default);
  const double ffmpeg_default_rate =
      static_cast<double>(fs::file_size(ffmpeg_video)) * 8 * 30 / std::max(default_frames, 1);
  double baseline = 0;
  const int ffmpeg_frames = run_ffmpeg("-threads 1", baseline);

  std::printf("frames: %d at %dx%d, best of %d runs each\n", frames, width, height, kRuns);
  std::printf("assembly (download, check, encode): %.1f frames/s (%d frames, %.1f Mb/s)\n",
              frames / ours, our_frames, our_bit_rate / 1e6);
  std::printf("ffmpeg, one encoding thread:        %.1f frames/s (%d frames)\n", frames / baseline,
              ffmpeg_frames);
  std::printf("ffmpeg, default threads:            %.1f frames/s (%d frames, %.1f Mb/s)\n",
              frames / baseline_default, default_frames, ffmpeg_default_rate / 1e6);
  std::printf("ratio assembly/ffmpeg (one encoding thread each): %.2f (goal >= 0.8)\n",
              baseline / ours);
  std::printf("ratio assembly/ffmpeg (ffmpeg default threads):   %.2f (goal >= 0.8)\n",
              baseline_default / ours);

  fs::remove_all(work);
  return written && ffmpeg_frames == frames && default_frames == frames && our_frames == frames ? 0
                                                                                                : 1;
}
