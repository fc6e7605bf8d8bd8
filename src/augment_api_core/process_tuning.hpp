#pragma once
// Process-wide settings for a program that serves image requests, called once
// at its start (they change the whole process):
// - image-sized buffers (a decoded picture, its JPEG, a request body) stay in
//   the allocator's heaps instead of being mapped and unmapped per request:
//   the page faults of that churn cost more than the image work itself;
// - OpenCV runs each call on the calling thread, as requests already run
//   side by side and nested thread pools only contend.

namespace orvane_data_processing::augment_api_core {

void tune_process_for_image_requests();

}  // namespace orvane_data_processing::augment_api_core
