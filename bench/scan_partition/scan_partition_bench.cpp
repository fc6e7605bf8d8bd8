// Scans and partitions a tree of small files and, in the same run, times
// `find DIR -type f -printf '%s %p\n'` over the same tree: the scan visits
// every file once and the partitioning measures each sample once, which is
// what find does too. Prints both times and their ratio (goal: <= 1.5).
//
// Usage: bench_scan_partition [file_count] [existing_tree_dir]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "common/clock.hpp"
#include "intake_helpers/intake_helpers.hpp"

namespace fs = std::filesystem;
namespace ih = orvane_data_processing::intake_helpers;
using orvane_data_processing::bench::Clock;
using orvane_data_processing::bench::seconds_since;

namespace {

constexpr int kRounds = 5;
constexpr int kFilesPerFolder = 1000;

// Folders of kFilesPerFolder files: mostly images, some annotations, a few
// files that no extension list takes.
void make_tree(const fs::path& root, int file_count) {
  for (int i = 0; i < file_count; ++i) {
    const int folder_number = i / kFilesPerFolder;
    const fs::path folder = root / ("split" + std::to_string(folder_number % 3)) /
                            ("folder" + std::to_string(folder_number));
    if (i % kFilesPerFolder == 0) fs::create_directories(folder);
    const char* extension = i % 50 == 0 ? ".json" : (i % 997 == 0 ? ".bin" : ".jpg");
    std::ofstream file(folder / (std::to_string(i) + extension));
    file << std::string(1 + i % 200, 'x');
    if (!file) {
      std::cerr << "cannot write under " << folder << "\n";
      std::exit(1);
    }
  }
}

// Runs find with its output thrown away, as the scan's results stay in memory.
double time_find(const std::string& root) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
    ::execlp("find", "find", root.c_str(), "-type", "f", "-printf", "%s %p\n",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double elapsed = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "find failed\n";
    std::exit(1);
  }
  return elapsed;
}

double time_scan_and_partition(const std::string& root, std::size_t& partitioned_files) {
  const auto start = Clock::now();
  const ih::ScanResult scan = ih::scan_dataset(root);
  const auto annotations = ih::get_annotations_partition(scan.annotation_files);
  const auto samples = ih::get_images_partitions(scan.image_files);
  const double elapsed = seconds_since(start);
  partitioned_files = annotations.at("files").size();
  for (const auto& partition : samples) partitioned_files += partition.at("files").size();
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const int file_count = argc > 1 ? std::atoi(argv[1]) : 200000;
  fs::path root;
  bool made_here = false;
  if (argc > 2) {
    root = argv[2];
  } else {
    root = fs::temp_directory_path() / ("scan-bench-" + std::to_string(::getpid()));
    std::cerr << "making " << file_count << " files under " << root << "\n";
    make_tree(root, file_count);
    made_here = true;
  }

  // Keep the scan's own line out of the figures' way.
  std::cout.setstate(std::ios::failbit);
  double best_find = 1e9;
  double best_scan = 1e9;
  std::size_t partitioned_files = 0;
  time_find(root.string());  // warm the caches for both sides
  for (int round = 0; round < kRounds; ++round) {
    best_find = std::min(best_find, time_find(root.string()));
    best_scan = std::min(best_scan, time_scan_and_partition(root.string(), partitioned_files));
  }
  std::cout.clear();

  std::cout << "files partitioned:          " << partitioned_files << "\n"
            << "find -printf (best of " << kRounds << "):  " << best_find << " s\n"
            << "scan + partition (best of " << kRounds << "): " << best_scan << " s\n"
            << "ratio scan/find:            " << best_scan / best_find << " (goal <= 1.5)\n";
  if (made_here) fs::remove_all(root);
  return 0;
}
