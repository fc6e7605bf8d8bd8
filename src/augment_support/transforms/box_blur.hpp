#pragma once
// A normalised box blur that gives exactly cv::blur's pixels (reflected
// borders, centred anchor) for 8-bit images of 1 to 4 channels, several
// times faster than OpenCV's scalar 8-bit row pass. One deliberate
// difference: two white values in a 2x1 or 1x2 window give 255, where
// cv::blur's scalar code wraps their mean to 0.

#include <opencv2/core.hpp>

#include "core/instruction_sets.hpp"

namespace orvane_data_processing::augment_transforms {

// The mean over a kernel_width x kernel_height window around every pixel,
// as a new image. Cases outside the fast path (other depths or channel
// counts, windows whose sums would overflow 16 bits, cut-outs of a larger
// image, whose outside pixels cv::blur reads as border) go to cv::blur.
cv::Mat box_blur(const cv::Mat& image, int kernel_width, int kernel_height);

// The same into `out`, reusing its buffer when it has the image's size and
// type: a fresh image-sized buffer costs page faults on every call. `out`
// may be `image` itself, but no other view of its pixels.
void box_blur(const cv::Mat& image, cv::Mat& out, int kernel_width, int kernel_height);

// The same with the kernels of one of core::usable_instruction_sets()
// rather than the widest, so each set's pixels can be checked; a ValueError
// for any other set.
void box_blur(const cv::Mat& image, cv::Mat& out, int kernel_width, int kernel_height,
              core::InstructionSet set);

}  // namespace orvane_data_processing::augment_transforms
