#pragma once
// Timing of the benchmarks that read one large file beside a python
// baseline: wall clock and CPU time (user + system) of a piece of work, peak
// memory, and the bare parse of the file as the readers read and parse it
// (the least any of them can take, so python / bare parse is the ceiling of
// any ratio).
// On a shared, loaded machine the wall clock of one side can swell while
// another job runs; CPU time much less so.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "format_readers/common/simdjson_values.hpp"

namespace orvane_data_processing::bench {

struct Timing {
  double wall = 0;
  double cpu = 0;
};

inline double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename Work>
Timing timed(Work&& work) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const double cpu_start = cpu_seconds();
  work();
  return {std::chrono::duration<double>(Clock::now() - start).count(), cpu_seconds() - cpu_start};
}

inline long peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Writes a generated file's pages out before anything reads it, so that
// no side shares the machine with that writeback.
inline void flush_to_disk(const std::string& path) {
  const int file = ::open(path.c_str(), O_RDONLY);
  if (file < 0) return;
  (void)::fsync(file);
  ::close(file);
}

// Reads and parses `path` as the readers do (text checks, a fresh DOM
// parser, buffers prepared for a large file), nothing more.
inline Timing bare_simdjson_parse(const std::string& path) {
  return timed([&] {
    const format_readers::AnnotationText text = format_readers::read_json_text(path);
    simdjson::dom::parser parser;
    (void)format_readers::parse_json_document(parser, text);
  });
}

// The script's own figures ("<wall> <cpu> <records>"), which leave out the
// interpreter's start; zeros when it printed none.
inline Timing run_python_timed(const std::string& script, const std::string& path,
                               std::size_t& records) {
  Timing python;
  records = 0;
  const std::string command = "/usr/bin/python3 " + script + " " + path;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf %lf %zu", &python.wall, &python.cpu, &records) != 3) python = {};
    pclose(pipe);
  }
  return python;
}

// The three rows (wall clock and CPU time) and python / ours; `ours_name`
// is the function measured, `ours_note` what it made.
inline void print_reader_figures(const std::string& ours_name, const Timing& ours,
                                 const std::string& ours_note, const Timing& bare,
                                 const Timing& python, std::size_t python_records) {
  std::printf("                                  wall clock   CPU time\n");
  std::printf("%-34s%8.3f s  %8.3f s (%s)\n", ("ours, " + ours_name + ":").c_str(), ours.wall,
              ours.cpu, ours_note.c_str());
  std::printf("bare simdjson parse:              %8.3f s  %8.3f s\n", bare.wall, bare.cpu);
  std::printf("python json.load + records:       %8.3f s  %8.3f s (%zu records)\n", python.wall,
              python.cpu, python_records);
  if (python.wall > 0) {
    std::printf("ratio python / ours:       %.1fx wall, %.1fx CPU (goal: at least 10x)\n",
                python.wall / ours.wall, python.cpu / ours.cpu);
  }
}

}  // namespace orvane_data_processing::bench
