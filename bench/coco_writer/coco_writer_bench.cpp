// Writes the COCO file of many images and boxes with our writer and has
// Python's json module dump the same document in the same indented form, in
// the same run; prints both times, the ratio and whether the bytes agree.
//
//   bench_coco_writer [images=100000] [boxes_per_image=10]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/clock.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "train_export/annotations/coco_annotations.hpp"
#include "train_export/annotations/yolo_labels.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::bench::Clock;
using odp::bench::seconds_since;

namespace {

// Makes items that each have one versionInfo entry, version v1.0 and set "train", and boxes placed
// by fixed arithmetic. For i=1 and b=1 the box is x=(7+13)%600+0.5=20.5, y=2, width 11, height
// 21.25. The name at index 4 holds non-ASCII UTF-8 bytes, so the byte comparison also covers how
// both sides write non-ASCII text.
Json make_items(int images, int boxes_per_image) {
  const char* categories[] = {"person", "car", "bicycle", "dog", "caf\xc3\xa9"};
  Json items = Json::array();
  for (int i = 0; i < images; ++i) {
    Json annotations = Json::array();
    for (int b = 0; b < boxes_per_image; ++b) {
      const double x = (i * 7 + b * 13) % 600 + 0.5 * (b % 2);
      annotations.push_back(Json{{"category", categories[(i + b) % 5]},
                                 {"bbox", Json::array({x, (i + b) % 400, 10 + b, 20.25 + b})},
                                 {"segmentation", Json::array()}});
    }
    items.push_back(Json{{"_id", "item" + std::to_string(i)},
                         {"filename", "images/img_" + std::to_string(i) + ".jpg"},
                         {"width", 640},
                         {"height", 480},
                         {"versionInfo", Json::array({Json{{"version", "v1.0"},
                                                           {"itemSetType", "train"},
                                                           {"annotation", annotations}}})}});
  }
  return items;
}

// Reads the file as raw bytes so the comparison is exact. A file that cannot be opened yields an
// empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number.
  const int images = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int boxes_per_image = argc > 2 ? std::atoi(argv[2]) : 10;
  spdlog::set_level(spdlog::level::warn);
  const fs::path work =
      fs::temp_directory_path() / ("coco_writer_bench_" + std::to_string(getpid()));
  fs::create_directories(work);

  const Json items = make_items(images, boxes_per_image);
  const auto list = odp::train_export::items_of(items);
  const auto categories = odp::train_export::get_categories_id_map(list, 1, "v1.0");
  // A fixed clock puts the same date text into both documents, so the bytes can match.
  const auto fixed_clock = [] { return std::string("2025-03-25 10:00:00"); };

  // Our whole writer: document built from the items, then written.
  const std::string ours = (work / "ours.json").string();
  // This timed span covers both building the document from the items and writing it.
  auto start = Clock::now();
  odp::train_export::write_mscoco_annotation_file(list, categories, ours, "v1.0", fixed_clock);
  const double writer_seconds = seconds_since(start);

  // The dump alone, of the same document that Python gets.
  Json document = Json::object();
  document["info"] = Json::object();
  document["licenses"] = Json::array();
  document["images"] = odp::train_export::get_mscoco_images(list, fixed_clock);
  document["annotations"] = odp::train_export::get_mscoco_annotations(list, categories, "v1.0");
  document["categories"] = odp::train_export::get_mscoco_categories(categories);
  const std::string dumped = (work / "dumped.json").string();
  start = Clock::now();
  odp::write_json_file(dumped, document, odp::JsonWriteOptions{.indent = 2});
  const double dump_seconds = seconds_since(start);

  const std::string source = (work / "document.json").string();
  // Written without indentation, as the input that the Python script loads and dumps into
  // python.json.
  odp::write_json_file(source, document);
  const std::string theirs = (work / "python.json").string();
  const std::string command =
      "/usr/bin/python3 " + std::string(ODP_PYTHON_DUMP_SCRIPT) + " " + source + " " + theirs;
  double python_seconds = 0;
  // The script prints its own seconds first. If popen fails or no number is read, python_seconds
  // stays 0, which is reported as a failed baseline.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf", &python_seconds) != 1) python_seconds = 0;
    pclose(pipe);
  }

  // Compares the full writer's output with Python's. dumped.json is timed but not compared.
  const bool identical = slurp(ours) == slurp(theirs);
  std::printf("COCO file of %d images, %d boxes (%.1f MB)\n", images, images * boxes_per_image,
              static_cast<double>(fs::file_size(ours)) / 1e6);
  std::printf("ours, whole writer (build + write): %.3f s\n", writer_seconds);
  std::printf("ours, dump of the document only:    %.3f s\n", dump_seconds);
  std::printf("python json.dump(indent=2):         %.3f s\n", python_seconds);
  if (python_seconds > 0) {
    std::printf("ratio python / whole writer: %.2fx (goal: at least 5x)\n",
                python_seconds / writer_seconds);
    std::printf("ratio python / dump only:    %.2fx\n", python_seconds / dump_seconds);
  } else {
    std::printf("python baseline failed to run\n");
  }
  std::printf("same bytes as python: %s\n", identical ? "yes" : "NO");
  fs::remove_all(work);
  // Exits 0 only when the bytes match and the Python baseline ran.
  return identical && python_seconds > 0 ? 0 : 1;
}
