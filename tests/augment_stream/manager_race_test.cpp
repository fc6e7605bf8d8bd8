// Many threads selecting, reserving, confirming and releasing on one manager:
// the target is met exactly. Run under the tsan preset as well.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "augment_stream/probability_manager.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using namespace odp::augment_stream;

TEST(ManagerRace, EightThreadsCountExactlyTheTarget) {
  odp::testing::LogCapture logs;  // keeps the per-image lines off the console
  DynamicPipelineConfig config;
  config.total_new_images = 50;
  for (const char* name : {"blur", "fog", "flip", "snow"})
    config.augmentation_pool.push_back({name});
  DynamicProbabilityDistributionManager manager(config);

  std::atomic<int> counted{0};
  std::atomic<int> refused{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; !manager.is_complete(); ++i) {
        const std::string id = "img-" + std::to_string((t * 7 + i) % 20);
        manager.add_available_image(id);
        if (!manager.select_augmentations_for_image(id)) continue;
        if (!manager.increment_generated_count()) {
          ++refused;
        } else if (i % 5 == 0) {
          manager.release_generated();  // an upload that failed: the place goes to another
        } else {
          manager.confirm_generated();
          ++counted;
        }
      }
    });
  }
  // A reader of the counters, as the stages' log lines and the monitor are.
  std::thread reader([&] {
    while (!done.load()) {
      EXPECT_LE(manager.total_generated(), 50);
      const AugmentationProgressStatus status = manager.get_status();
      EXPECT_LE(status.total_generated, 50);
      manager.get_usage_distribution();
    }
  });
  for (std::thread& worker : workers) worker.join();
  done = true;
  reader.join();

  EXPECT_EQ(counted.load(), 50);
  EXPECT_EQ(manager.total_generated(), 50);
  EXPECT_TRUE(manager.is_complete());
  EXPECT_EQ(manager.reserved_generated(), 0);
  EXPECT_FALSE(manager.increment_generated_count());
  EXPECT_EQ(manager.total_generated(), 50);
}
