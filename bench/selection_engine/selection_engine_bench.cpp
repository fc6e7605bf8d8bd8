// bench_selection_engine [selections=100000] [image_ids=1000]
//
// Selection side: 8 threads share one probability manager over a pool of the
// twenty registry strategies, 1 to 3 per image, and make `selections`
// selections between them on `image_ids` image ids. Image side: the work one
// selection gates in a worker, an OpenCV decode, mirror and encode of a
// 640 x 480 JPEG, on every core at once. Each side runs twice, alternating,
// and the better run counts. Prints both rates and their ratio; the engine
// should select at least 50 times faster than the workers use selections.

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "augment_stream/probability_manager.hpp"
#include "augment_support/strategy_registry.hpp"
#include "common/clock.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;
namespace as = odp::augment_stream;
using odp::bench::Clock;
using odp::bench::seconds_since;

namespace {

constexpr int kSelectionThreads = 8;

// Runs fn(thread_index) on `threads` threads and returns the wall time.
template <typename F>
double timed_on_threads(int threads, F&& fn) {
  std::vector<std::thread> workers;
  const auto start = Clock::now();
  for (int t = 0; t < threads; ++t) workers.emplace_back(fn, t);
  for (std::thread& worker : workers) worker.join();
  return seconds_since(start);
}

double selections_per_second(long selections, int image_ids) {
  as::DynamicPipelineConfig config;
  config.total_new_images = selections * 2;  // never reached: every selection is measured
  for (const auto& entry : odp::augment_support::strategy_registry()) {
    config.augmentation_pool.push_back({std::string(entry.name)});
  }
  as::DynamicProbabilityDistributionManager manager(config);
  std::vector<std::string> ids;
  for (int i = 0; i < image_ids; ++i) ids.push_back(fmt::format("6571c0ffee{:08d}", i));

  std::atomic<long> failed{0};
  const double seconds = timed_on_threads(kSelectionThreads, [&](int thread) {
    const long share = selections / kSelectionThreads + (thread < selections % kSelectionThreads);
    for (long i = 0; i < share; ++i) {
      const std::string& id =
          ids[static_cast<std::size_t>((i * kSelectionThreads + thread) % image_ids)];
      if (!manager.select_augmentations_for_image(id)) ++failed;
    }
  });
  if (failed > 0) fmt::print(stderr, "{} selections returned nothing\n", failed.load());
  return static_cast<double>(selections) / seconds;
}

std::vector<unsigned char> sample_jpeg() {
  cv::Mat image(480, 640, CV_8UC3);
  cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(255));
  cv::GaussianBlur(image, image, cv::Size(9, 9), 0);  // photo-like, not pure noise
  std::vector<unsigned char> bytes;
  cv::imencode(".jpg", image, bytes);
  return bytes;
}

double images_per_second(const std::vector<unsigned char>& jpeg, int threads, int per_thread) {
  const double seconds = timed_on_threads(threads, [&](int) {
    std::vector<unsigned char> encoded;
    for (int i = 0; i < per_thread; ++i) {
      cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_COLOR);
      cv::cvtColor(decoded, decoded, cv::COLOR_BGR2RGB);
      cv::Mat mirrored;
      cv::flip(decoded, mirrored, 1);
      cv::cvtColor(mirrored, mirrored, cv::COLOR_RGB2BGR);
      cv::imencode(".jpg", mirrored, encoded);
    }
  });
  return static_cast<double>(threads) * per_thread / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const long selections = argc > 1 ? std::atol(argv[1]) : 100000;
  const int image_ids = argc > 2 ? std::atoi(argv[2]) : 1000;
  if (selections < 1 || image_ids < 1) {
    fmt::print(stderr, "usage: bench_selection_engine [selections>0] [image_ids>0]\n");
    return 2;
  }
  spdlog::set_level(spdlog::level::warn);
  cv::setNumThreads(1);  // the workers are the parallelism, as in the pipeline
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const std::vector<unsigned char> jpeg = sample_jpeg();
  constexpr int kImagesPerThread = 150;

  double best_selections = 0;
  double best_images = 0;
  for (int round = 0; round < 2; ++round) {
    best_selections = std::max(best_selections, selections_per_second(selections, image_ids));
    best_images = std::max(best_images, images_per_second(jpeg, cores, kImagesPerThread));
  }
  fmt::print("selections: {} on {} image ids from {} threads: {:.0f} selections/s\n", selections,
             image_ids, kSelectionThreads, best_selections);
  fmt::print("images: 640x480 JPEG decode + mirror + encode on {} cores: {:.0f} images/s\n", cores,
             best_images);
  fmt::print("ratio: {:.1f}x (goal: at least 50x)\n", best_selections / best_images);
  return 0;
}
