// Imports a generated COCO file through get_msococo_images_details and, in
// the same run, times Python's json module building the same per-image
// records and a bare simdjson parse of the file; prints the three times,
// both ratios and our peak memory. Each time is given as wall clock and as
// CPU time (user + system): on a shared, loaded machine the wall clock of
// one side can swell while another job runs, CPU time much less so. The
// reader and the baselines are single-threaded, so the two compare.
//
//   bench_coco_import [images=118000] [annotations=860000]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/timing.hpp"
#include "core/logging.hpp"
#include "format_readers/coco_import/coco_import.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::bench::Timing;

namespace {

// A COCO file like a detection training set: images of 640 x 480, 80
// categories, each annotation a box and a polygon of 24 points.
void write_coco_file(const std::string& path, int images, int annotations) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(0.0, 400.0);
  out << R"({"info": {"description": "bench", "year": 2017}, "licenses": [], "images": [)";
  for (int i = 0; i < images; ++i) {
    out << (i ? ", " : "") << R"({"license": 1, "file_name": ")" << i
        << R"(.jpg", "coco_url": "http://images.example/train2017/)" << i
        << R"(.jpg", "height": 480, "width": 640, "date_captured": "2013-11-14 17:02:52", "id": )"
        << i << "}";
  }
  out << R"(], "categories": [)";
  for (int c = 1; c <= 80; ++c) {
    out << (c > 1 ? ", " : "") << R"({"supercategory": "thing", "id": )" << c
        << R"(, "name": "category)" << c << R"("})";
  }
  out << R"(], "annotations": [)";
  char number[32];
  for (int a = 0; a < annotations; ++a) {
    const double x = coordinate(random);
    const double y = coordinate(random);
    out << (a ? ", " : "") << R"({"segmentation": [[)";
    for (int p = 0; p < 48; ++p) {
      std::snprintf(number, sizeof number, "%.2f", p % 2 ? y + p : x + p);
      out << (p ? ", " : "") << number;
    }
    std::snprintf(number, sizeof number, "%.2f", x * y / 40.0);
    out << R"(]], "area": )" << number << R"(, "iscrowd": 0, "image_id": )" << (a % images)
        << R"(, "bbox": [)" << x << ", " << y << ", 48.5, 24.25], \"category_id\": " << (a % 80 + 1)
        << R"(, "id": )" << a << "}";
  }
  out << "]}";
}

}  // namespace

int main(int argc, char** argv) {
  const int images = argc > 1 ? std::atoi(argv[1]) : 118000;
  const int annotations = argc > 2 ? std::atoi(argv[2]) : 860000;
  spdlog::set_level(spdlog::level::warn);
  const fs::path work =
      fs::temp_directory_path() / ("coco_import_bench_" + std::to_string(getpid()));
  fs::create_directories(work / "train2017");
  const std::string path = (work / "train2017" / "instances_train2017.json").string();
  write_coco_file(path, images, annotations);
  odp::bench::flush_to_disk(path);
  const double megabytes = static_cast<double>(fs::file_size(path)) / 1e6;

  std::size_t records = 0;
  const Timing ours = odp::bench::timed([&] {
    const auto details = odp::coco_import::get_msococo_images_details({path});
    records = details.size();
  });
  const long ours_peak = odp::bench::peak_rss_mb();

  const Timing bare = odp::bench::bare_simdjson_parse(path);

  // The script times itself, leaving out the interpreter's start.
  std::size_t python_records = 0;
  const Timing python = odp::bench::run_python_timed(ODP_PYTHON_COCO_SCRIPT, path, python_records);
  fs::remove_all(work);

  std::printf("COCO file of %d images, %d annotations with polygons (%.0f MB)\n", images,
              annotations, megabytes);
  odp::bench::print_reader_figures(
      "get_msococo_images_details", ours,
      std::to_string(records) + " records, peak memory " + std::to_string(ours_peak) + " MB", bare,
      python, python_records);
  std::printf("ratio ours / bare parse:   %.1fx wall, %.1fx CPU (goal: at most 3x)\n",
              ours.wall / bare.wall, ours.cpu / bare.cpu);
  return python.wall > 0 && records == python_records ? 0 : 1;
}
