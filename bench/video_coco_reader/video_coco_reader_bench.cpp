// Reads a generated clip-level COCO video file through
// get_msococo_videos_details and, in the same run, times Python's json
// module grouping it by (video, frame) into the same records and a bare
// simdjson parse of the file; prints the three times (wall clock and CPU),
// the ratios and our peak memory. Python / bare parse is the ceiling of
// python / ours for any reader that parses the file with simdjson's DOM.
//
//   bench_video_coco_reader [videos=2000] [annotations=1000000]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "common/timing.hpp"
#include "core/logging.hpp"
#include "format_readers/coco_clip_import/coco_clip_import.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::bench::Timing;

namespace {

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
  odp::bench::flush_to_disk(path);
  const double megabytes = static_cast<double>(fs::file_size(path)) / 1e6;

  // The result is released after the clock stops, as the baseline's is.
  std::optional<odp::coco_clip_import::ClipVideosResult> result;
  const Timing ours = odp::bench::timed(
      [&] { result = odp::coco_clip_import::get_msococo_videos_details({path}); });
  const long ours_peak = odp::bench::peak_rss_mb();
  const std::size_t records = result->videos_details.size();
  std::size_t boxes = 0;
  for (const auto& [key, video] : result->videos_details) {
    for (const auto& [frame, list] : video.annotation) boxes += list.size();
  }
  result.reset();

  const Timing bare = odp::bench::bare_simdjson_parse(path);

  std::size_t python_records = 0;
  const Timing python =
      odp::bench::run_python_timed(ODP_PYTHON_RECORDS_SCRIPT, path, python_records);
  fs::remove_all(work);

  std::printf("clip-level COCO video file of %d videos, %d annotations (%.0f MB)\n", videos,
              annotations, megabytes);
  odp::bench::print_reader_figures("get_msococo_videos_details", ours,
                                   std::to_string(records) + " records, " + std::to_string(boxes) +
                                       " boxes, peak memory " + std::to_string(ours_peak) + " MB",
                                   bare, python, python_records);
  if (python.wall > 0) {
    std::printf("ratio python / bare parse: %.1fx wall, %.1fx CPU (the ceiling of the above)\n",
                python.wall / bare.wall, python.cpu / bare.cpu);
  }
  return python.wall > 0 && records == python_records ? 0 : 1;
}
