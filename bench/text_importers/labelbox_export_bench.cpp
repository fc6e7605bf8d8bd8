// The Labelbox box importer's first stage on a generated NDJSON export and,
// in the same run, python3 doing the same work with the regular expression
// of the export reader and the json module; prints both times and the ratio.
//
//   bench_labelbox_export [megabytes=200]

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/clock.hpp"
#include "core/logging.hpp"
#include "format_readers/labelbox_boxes/labelbox_boxes.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::bench::Clock;
using odp::bench::seconds_since;

namespace {

// One data row per line as Labelbox writes them: the image's address and
// name, its size, and one label of 1 to 8 boxes of 20 classes, with the
// fields an export carries beside them.
std::size_t write_export(const std::string& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(0.0, 600.0);
  const char* splits[] = {"train", "train", "train", "val", "test"};
  std::size_t rows = 0;
  char number[64];
  while (static_cast<std::uint64_t>(out.tellp()) < bytes) {
    const std::string name = "img_" + std::to_string(rows) + ".jpg";
    out << R"({"data_row": {"id": "clq)" << rows << R"(", "external_id": ")" << name
        << R"(", "row_data": "https://storage.example.com/datasets/)" << splits[rows % 5] << "/"
        << name << R"(?X-Signature=abc123", "details": {"created_by": "someone@example.com"}}, )"
        << R"("media_attributes": {"height": 480, "width": 640, "mime_type": "image/jpeg"}, )"
        << R"("projects": {"clp1": {"name": "bench", "labels": [{"label_kind": "Default", )"
        << R"("annotations": {"objects": [)";
    const int boxes = 1 + static_cast<int>(rows % 8);
    for (int b = 0; b < boxes; ++b) {
      std::snprintf(number, sizeof number, "%.1f, \"top\": %.1f", coordinate(random),
                    coordinate(random));
      out << (b ? ", " : "") << R"({"feature_id": "f)" << b << R"(", "name": "class)"
          << (rows + b) % 20 << R"(", "annotation_kind": "ImageBoundingBox", )"
          << R"("bounding_box": {"left": )" << number << R"(, "width": 48.5, "height": 24.0}})";
    }
    out << R"(], "classifications": []}}]}}})"
        << "\n";
    ++rows;
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 200.0;
  spdlog::set_level(spdlog::level::warn);
  const fs::path work =
      fs::temp_directory_path() / ("labelbox_export_bench_" + std::to_string(getpid()));
  fs::create_directories(work);
  const std::string path = (work / "export.ndjson").string();
  const std::size_t rows =
      write_export(path, static_cast<std::uint64_t>(megabytes * 1000.0 * 1000.0));
  const double size_mb = static_cast<double>(fs::file_size(path)) / 1e6;

  auto start = Clock::now();
  std::size_t records = 0;
  {
    const auto details = odp::labelbox_boxes::get_labelbox_image_details({path});
    records = details.images_details.size();
  }
  const double ours = seconds_since(start);

  double python = 0;
  std::size_t python_records = 0;
  const std::string command =
      "/usr/bin/python3 " + std::string(ODP_PYTHON_LABELBOX_SCRIPT) + " " + path;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf %zu", &python, &python_records) != 2) python = 0;
    pclose(pipe);
  }
  fs::remove_all(work);

  std::printf("Labelbox export of %zu rows (%.0f MB), box first stage\n", rows, size_mb);
  std::printf("ours, get_labelbox_image_details: %.3f s (%zu records)\n", ours, records);
  std::printf("python3 regex + json + records:   %.3f s (%zu records)\n", python, python_records);
  if (python > 0) std::printf("ratio python / ours: %.1fx (goal: at least 5x)\n", python / ours);
  return python > 0 && records == python_records ? 0 : 1;
}
