#pragma once
// Timing of the benchmarks that read one large file beside a python
// baseline: wall clock and CPU time (user + system) of a piece of work, peak
// memory, and the bare simdjson parse of the file (the least any reader on
// simdjson can take, so python / bare parse is the ceiling of any ratio).
// On a shared, loaded machine the wall clock of one side can swell while
// another job runs; CPU time much less so.

#include <simdjson.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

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

// Loads and parses `path` with a fresh DOM parser, nothing more.
inline Timing bare_simdjson_parse(const std::string& path) {
  return timed([&] {
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.load(path).get(document))
      std::fprintf(stderr, "bare parse of %s failed\n", path.c_str());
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

}  // namespace orvane_data_processing::bench
