#include "augment_api_core/process_tuning.hpp"

#include <malloc.h>

#include <opencv2/core/utility.hpp>

namespace orvane_data_processing::augment_api_core {

void tune_process_for_image_requests() {
  // Bytes: the largest threshold glibc takes (the default starts at 128 KiB),
  // and the free heap top kept before trimming.
  constexpr int kMapAbove = 32 * 1024 * 1024;
  constexpr int kTrimAbove = 256 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, kMapAbove);
  mallopt(M_TRIM_THRESHOLD, kTrimAbove);
  cv::setNumThreads(1);
}

}  // namespace orvane_data_processing::augment_api_core
