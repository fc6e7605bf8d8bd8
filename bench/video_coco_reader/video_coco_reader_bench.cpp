// Reads a generated clip-level COCO video file through
// get_msococo_videos_details and, in the same run, times Python's json
// module grouping it by (video, frame) into the same records; prints both
// times, the ratio and our peak memory.
//
//   bench_video_coco_reader [videos=2000] [annotations=1000000]

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "core/logging.hpp"
#include "format_readers/coco_clip_import/coco_clip_import.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Videos of 1280 x 720 at 30 frames per second, 20 categories; each
// annotation a box, its area and a polygon of four points, listed video by
// video, frame by frame, as video annotation tools write them.
void write_video_file(const std::string& path, int videos, int annotations) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
  out << R"({"info": {"description": "bench"}, "videos": [)";
  for (int v = 0; v < videos; ++v) {
    out << (v ? ", " : "") << R"({"id": )" << v << R"(, "file_name": "video_)" << v
        << R"(.mp4", "fps": 30, "frames": 300, "duration": 10.0, "height": 720, "width": 1280})";
  }
  out << R"(], "categories": [)";
  for (int c = 1; c <= 20; ++c) {
    out << (c > 1 ? ", " : "") << R"({"id": )" << c << R"(, "name": "class)" << c << R"("})";
  }
  out << R"(], "annotations": [)";
  const int per_video = annotations / videos;
  char number[32];
  for (int a = 0; a < annotations; ++a) {
    const int video = std::min(a / per_video, videos - 1);
    const int frame = (a % per_video) / 5;  // five boxes per frame
    const double x = coordinate(random);
    const double y = coordinate(random) * 0.6;
    out << (a ? ", " : "") << R"({"id": )" << a << R"(, "video_id": )" << video
        << R"(, "frame_id": )" << frame << R"(, "category_id": )" << (a % 20 + 1)
        << R"(, "iscrowd": 0, "bbox": [)";
    std::snprintf(number, sizeof number, "%.2f, %.2f, 64.5, 48.25", x, y);
    out << number << R"(], "area": 3112.13, "segmentation": [[)";
    std::snprintf(number, sizeof number, "%.1f, %.1f, ", x, y);
    out << number;
    std::snprintf(number, sizeof number, "%.1f, %.1f, ", x + 64.5, y);
    out << number;
    std::snprintf(number, sizeof number, "%.1f, %.1f, ", x + 64.5, y + 48.25);
    out << number;
    std::snprintf(number, sizeof number, "%.1f, %.1f", x, y + 48.25);
    out << number << "]]}";
  }
  out << "]}";
}

// User and system time of this process so far: the machine may be shared,
// and CPU time is what a loaded machine does not stretch.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  const int videos = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int annotations = argc > 2 ? std::atoi(argv[2]) : 1000000;
  spdlog::set_level(spdlog::level::warn);
  const fs::path work =
      fs::temp_directory_path() / ("video_coco_reader_bench_" + std::to_string(getpid()));
  fs::create_directories(work / "annotations");
  const std::string path = (work / "annotations" / "instances_train.json").string();
  write_video_file(path, videos, annotations);
  const double megabytes = static_cast<double>(fs::file_size(path)) / 1e6;

  // The result is released after the clock stops, as the baseline's is.
  std::optional<odp::coco_clip_import::ClipVideosResult> result;
  const double cpu_start = cpu_seconds();
  const auto start = Clock::now();
  result = odp::coco_clip_import::get_msococo_videos_details({path});
  const double ours = seconds_since(start);
  const double ours_cpu = cpu_seconds() - cpu_start;
  const long ours_peak = peak_rss_mb();
  const std::size_t records = result->videos_details.size();
  std::size_t boxes = 0;
  for (const auto& [key, video] : result->videos_details) {
    for (const auto& [frame, list] : video.annotation) boxes += list.size();
  }
  result.reset();

  double python = 0;
  double python_cpu = 0;
  std::size_t python_records = 0;
  const std::string command =
      "/usr/bin/python3 " + std::string(ODP_PYTHON_RECORDS_SCRIPT) + " " + path;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf %lf %zu", &python, &python_cpu, &python_records) != 3) python = 0;
    pclose(pipe);
  }
  fs::remove_all(work);

  std::printf("clip-level COCO video file of %d videos, %d annotations (%.0f MB)\n", videos,
              annotations, megabytes);
  std::printf(
      "ours, get_msococo_videos_details: %.3f s wall, %.3f s CPU (%zu records, %zu boxes, "
      "peak memory %ld MB)\n",
      ours, ours_cpu, records, boxes, ours_peak);
  std::printf("python json.load + records:       %.3f s wall, %.3f s CPU (%zu records)\n", python,
              python_cpu, python_records);
  if (python > 0) {
    std::printf("ratio python / ours: %.1fx wall, %.1fx CPU (goal: at least 10x)\n", python / ours,
                python_cpu / ours_cpu);
  }
  return python > 0 && records == python_records ? 0 : 1;
}
