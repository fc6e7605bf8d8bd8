#pragma once
// Helpers of the benchmarks that measure our code beside a python baseline
// in the same run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "core/json.hpp"

namespace orvane_data_processing::bench {

// The image both sides work on: 640 x 480 RGB, smoothed noise (every pixel
// differs, as in a photograph, without long flat runs). Also makes OpenCV
// single-threaded, as the python side is.
inline cv::Mat bench_image() {
  cv::setNumThreads(1);
  cv::Mat noise(480, 640, CV_8UC3);
  cv::randu(noise, 0, 256);
  cv::Mat image;
  cv::GaussianBlur(noise, image, {5, 5}, 0);
  return image;
}

// Calls of `work` per second: the best of five rounds of seconds / 5 each.
// The machine may be shared, and the best round is the one least disturbed.
inline double best_rate(const std::function<void()>& work, double seconds) {
  work();
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    long count = 0;
    double elapsed = 0;
    do {
      work();
      ++count;
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < seconds / 5);
    best = std::max(best, count / elapsed);
  }
  return best;
}

// Runs `/usr/bin/python3 script seconds name` and reads the JSON object it
// prints (name -> rate); an empty object when it prints none.
inline Json run_python_baseline(const std::string& script, double seconds,
                                const std::string& name) {
  const std::string command =
      "/usr/bin/python3 " + script + " " + std::to_string(seconds) + " " + name;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return Json::object();
  std::string output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) output += buffer;
  try {
    return Json::parse(output);
  } catch (const std::exception&) {
    std::fprintf(stderr, "the python baseline gave no result for %s: %s\n", name.c_str(),
                 output.c_str());
    return Json::object();
  }
}

}  // namespace orvane_data_processing::bench
