// The YouTube-BoundingBoxes first stage on a generated table and the MOT
// ground-truth reader on a generated file, each beside Python's csv module
// doing the same grouping, sorting and records in the same run; prints both
// times and the ratio of each.
//
//   bench_tracking_readers [ytbb_rows=2000000] [gt_lines=1000000]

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
#include "format_readers/mot_track_import/mot_track_import.hpp"
#include "format_readers/ytbb_track_import/ytbb_track_import.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::bench::Clock;
using odp::bench::seconds_since;

namespace {

// A table like the published ones: 11-character video ids, 20 rows per
// video in shuffled time order, 23 classes, corners as fractions.
void write_ytbb_table(const std::string& path, long rows) {
  // The stream is opened in binary mode, so each "\n" is written as it stands; the header names
  // the ten columns in the order the format string below fills them.
  std::ofstream out(path, std::ios::binary);
  out << "youtube_id,timestamp_ms,class_id,class_name,object_id,object_presence,xmin,xmax,ymin,"
         "ymax\n";
  std::mt19937 random(11);
  std::uniform_real_distribution<double> fraction(0.0, 0.5);
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  char line[256];
  for (long row = 0; row < rows; ++row) {
    // Integer division gives twenty consecutive rows the same number, so they share one video id;
    // rows 0 to 19 give 0 and spell eleven 'A's, while rows 20 to 39 give 2654435761.
    std::uint64_t video = static_cast<std::uint64_t>(row / 20) * 2654435761u;
    char id[12];
    // Each step takes the lowest six bits as one alphabet character and shifts them away, so the
    // id has eleven characters, lowest digit first.
    for (int c = 0; c < 11; ++c, video /= 64) id[c] = kAlphabet[video % 64];
    id[11] = '\0';
    const double x = fraction(random);
    const double y = fraction(random);
    // The timestamp is a random whole second from 0 to 19,000 ms, so a video's rows are not in
    // time order; rows whose number divides by 7 are "absent", and with x and y below 0.5 every
    // corner stays under 0.8 and 0.9.
    std::snprintf(line, sizeof line, "%s,%ld,%ld,class%ld,0,%s,%.4f,%.4f,%.4f,%.4f\n", id,
                  (random() % 20) * 1000, row % 23, row % 23, row % 7 ? "present" : "absent", x,
                  x + 0.3, y, y + 0.4);
    out << line;
  }
}

// A ground-truth file: 50 tracks over 20,000 frames.
void write_gt_file(const std::string& path, long lines) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> coordinate(0.0, 1800.0);
  char line[160];
  for (long n = 0; n < lines; ++n) {
    // Line n falls in frame n / 50 + 1 with id n % 50, so every frame holds 50 boxes; n = 123
    // gives frame 3, id 23, class 4 and visibility 0.23.
    std::snprintf(line, sizeof line, "%ld,%ld,%.2f,%.2f,%.2f,%.2f,1,%ld,%.5f\n", n / 50 + 1, n % 50,
                  coordinate(random), coordinate(random), 40.0 + n % 60, 80.0 + n % 90, n % 12 + 1,
                  (n % 100) / 100.0);
    out << line;
  }
}

// A seconds value of 0 means the script gave no usable answer, and report then prints a ratio of
// 0.
struct PythonResult {
  double seconds = 0;
  long records = 0;
};

PythonResult run_python(const std::string& mode, const std::string& path) {
  PythonResult result;
  const std::string command =
      "/usr/bin/python3 " + std::string(ODP_PYTHON_TRACKING_SCRIPT) + " " + mode + " " + path;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    // The script must print its time and record count as its first two numbers; anything else sets
    // seconds back to 0, and a failed popen leaves both at 0.
    if (std::fscanf(pipe, "%lf %ld", &result.seconds, &result.records) != 2) result.seconds = 0;
    pclose(pipe);
  }
  return result;
}

void report(const char* what, double ours, long our_records, const PythonResult& python) {
  std::printf("%s\n", what);
  std::printf("  ours:                %8.3f s (%ld records)\n", ours, our_records);
  std::printf("  python3 csv:         %8.3f s (%ld records)\n", python.seconds, python.records);
  std::printf("  ratio (python/ours): %8.1fx\n", ours > 0 ? python.seconds / ours : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const long ytbb_rows = argc > 1 ? std::atol(argv[1]) : 2000000;
  const long gt_lines = argc > 2 ? std::atol(argv[2]) : 1000000;
  spdlog::set_level(spdlog::level::warn);
  const fs::path work =
      fs::temp_directory_path() / ("tracking_readers_bench_" + std::to_string(getpid()));
  fs::create_directories(work);
  const std::string table = (work / "yt_bb_detection_train.csv").string();
  const std::string gt = (work / "gt.txt").string();
  write_ytbb_table(table, ytbb_rows);
  write_gt_file(gt, gt_lines);

  auto start = Clock::now();
  long ytbb_records = 0;
  {
    const auto details =
        odp::format_readers::ytbb_track_import::get_youtube_bb_video_frame_details({table});
    ytbb_records = static_cast<long>(details.rows.size());
  }
  const double ytbb_ours = seconds_since(start);
  // Python runs once, after ours, on the same file.
  const PythonResult ytbb_python = run_python("ytbb", table);

  start = Clock::now();
  long gt_records = 0;
  {
    const auto truth =
        odp::format_readers::mot_track_import::parse_gt(gt, (work / "img1").string());
    // The count is every annotation over all frames, so it can be set beside the script's record
    // count.
    for (const auto& [frame, annotations] : truth.frames())
      gt_records += static_cast<long>(annotations.size());
  }
  const double gt_ours = seconds_since(start);
  const PythonResult gt_python = run_python("gt", gt);
  fs::remove_all(work);

  report(("YouTube-BoundingBoxes first stage, " + std::to_string(ytbb_rows) + " rows").c_str(),
         ytbb_ours, ytbb_records, ytbb_python);
  report(("MOT parse_gt, " + std::to_string(gt_lines) + " lines").c_str(), gt_ours, gt_records,
         gt_python);
  // The exit status is 0 whatever the counts; a mismatch shows only in the printed figures.
  return 0;
}
