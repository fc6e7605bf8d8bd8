// Reads generated Kinetics CSV files (650,000 rows by default, split into a
// train and a val file as the dataset ships them) through
// get_kinetics_annotations and, in the same run, times Python's csv module
// building the same records; prints both times and the ratio.
//
//   bench_kinetics_reader [rows=650000]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "core/logging.hpp"
#include "format_readers/kinetics_clip_import/kinetics_clip_import.hpp"

namespace odp = orvane_data_processing;
namespace kci = odp::kinetics_clip_import;
namespace fs = std::filesystem;
using odp::bench::Clock;
using odp::bench::seconds_since;

namespace {

// Rows like Kinetics-700's: a label (some quoted, with a comma), an
// 11-character id, whole-second times, the split, an extra column; one row
// in 1000 with a time that does not read.
std::size_t write_csv(const std::string& path, std::size_t first, std::size_t rows,
                      const char* split) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 random(static_cast<unsigned>(first + 11));
  static const char* const kLabels[] = {"abseiling",      "air drumming",   "\"cooking, egg\"",
                                        "dancing ballet", "juggling balls", "\"riding, horse\""};
  static const char kIdCharacters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  out << "label,youtube_id,time_start,time_end,split,is_cc\r\n";
  std::size_t bad = 0;
  for (std::size_t row = first; row < first + rows; ++row) {
    std::string id(11, 'x');
    for (char& c : id) c = kIdCharacters[random() % 64];
    const unsigned start = random() % 290;
    out << kLabels[row % 6] << ',' << id << ',';
    if (row % 1000 == 999) {
      out << "n/a";
      ++bad;
    } else {
      out << start;
    }
    out << ',' << start + 10 << ',' << split << ",0\r\n";
  }
  return rows - bad;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 650000;
  spdlog::set_level(spdlog::level::err);  // one warning per bad row otherwise
  const fs::path work = fs::temp_directory_path() / ("kinetics_bench_" + std::to_string(getpid()));
  fs::create_directories(work);
  const std::vector<std::string> paths{(work / "train.csv").string(), (work / "val.csv").string()};
  const std::size_t train_rows = rows * 9 / 10;
  const std::size_t expected = write_csv(paths[0], 0, train_rows, "train") +
                               write_csv(paths[1], train_rows, rows - train_rows, "val");
  const double megabytes =
      static_cast<double>(fs::file_size(paths[0]) + fs::file_size(paths[1])) / 1e6;

  double ours = 1e300;
  std::size_t annotations = 0;
  for (int round = 0; round < 3; ++round) {  // best of three: the machine is shared
    const auto start = Clock::now();
    const kci::KineticsAnnotations videos = kci::get_kinetics_annotations(paths);
    ours = std::min(ours, seconds_since(start));
    annotations = 0;
    for (const auto& [id, video] : videos) {
      for (const auto& split : video.splits) annotations += split ? split->annotations.size() : 0;
    }
  }

  double python = 0;
  std::size_t python_annotations = 0;
  const std::string command = "/usr/bin/python3 " + std::string(ODP_KINETICS_BASELINE_SCRIPT) +
                              " " + paths[0] + " " + paths[1];
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf %zu", &python, &python_annotations) != 2) python = 0;
    pclose(pipe);
  }
  fs::remove_all(work);

  std::printf("Kinetics CSV files, %zu rows (%.0f MB)\n", rows, megabytes);
  std::printf("ours, get_kinetics_annotations: %.3f s (%zu annotations)\n", ours, annotations);
  std::printf("python csv.DictReader + records: %.3f s (%zu annotations)\n", python,
              python_annotations);
  if (python > 0) std::printf("ratio python / ours: %.1fx (goal: at least 5x)\n", python / ours);
  const bool same = annotations == expected && python_annotations == expected;
  if (!same) std::printf("the two sides read different records (expected %zu)\n", expected);
  return python > 0 && same ? 0 : 1;
}
