/*
 * Unsharp masking in two row passes over a Gaussian blur. The first pass marks the pixels whose
 * difference to the blur exceeds the threshold; that mask is blurred to soften its edges. The
 * second pass blends a sharpened value into each pixel by the softened mask. The constructor reads
 * and checks the ranges once, and each call draws its kernel size, sigma and strength from them.
 * Boxes are never touched.
 */
#include "augment_support/transforms/unsharp_mask.hpp"

#include <algorithm>
#include <cstdlib>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/vector_clones.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

void detail_mask_row(const uchar* __restrict image, const uchar* __restrict blurred,
                     uchar* __restrict mask, std::size_t count, int threshold) {
  // Example with threshold 10: an image value of 120 over a blur of 105 differs by 15 and gets
  // 255, while 110 over 105 gets 0.
  for_each_index(count, [=](std::size_t i) {
    const int detail = std::abs(image[i] - blurred[i]);
    mask[i] = detail > threshold ? 255 : 0;
  });
}

// image + alpha * (image - blurred), saturated, blended back into the image
// by mask / 255.
void sharpen_row(const uchar* __restrict image, const uchar* __restrict blurred,
                 const uchar* __restrict mask, uchar* __restrict out, std::size_t count,
                 float alpha) {
  // Worked example with value 100, blur 90 and alpha 0.5: the sharpened value is 105. A mask of
  // 255 gives 105, a mask of 128 gives 100 + 5 * 128 / 255 + 0.5 = 103.01, which becomes 103, and
  // a mask of 0 keeps 100.
  for_each_index<16>(count, [=](std::size_t i) {
    const float value = image[i];
    const int sharpened =
        std::clamp(static_cast<int>(value + alpha * (value - blurred[i]) + 0.5F), 0, 255);
    const float blended = value + (sharpened - value) * mask[i] * (1.0F / 255) + 0.5F;
    out[i] = static_cast<uchar>(std::clamp(static_cast<int>(blended), 0, 255));
  });
}

}  // namespace

const Declaration& UnsharpMask::declaration() {
  static const Declaration declaration{
      "UnsharpMask",
      {{"blur_limit", ParamKind::Any, Json::array({3, 7}),
        "range [low, high] of the Gaussian kernel size, or n for [3, n]"},
       {"sigma_limit", ParamKind::Any, 0.0,
        "range of the Gaussian's standard deviation, or x for [0, x]; 0 derives it from the "
        "size"},
       {"alpha", ParamKind::Any, Json::array({0.2, 0.5}),
        "range of the strength of the sharpening, 0 to 1"},
       {"threshold", ParamKind::Double, 10,
        "least difference to the blur (values of 0 to 255) that is sharpened"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Unsharp masking: adds alpha times the difference to a Gaussian blur, where that "
      "difference exceeds the threshold, with a softened mask."};
  return declaration;
}

UnsharpMask::UnsharpMask(const Json& keywords) : Transform(declaration(), keywords) {
  // The kernel sizes are read with 3 as the low end of a single number, then held in their
  // normalised list form so params() and repr() show what is used.
  sizes_ = read_kernel_sizes(param("blur_limit"), "blur_limit", 3);
  hold("blur_limit", kernel_sizes_json(sizes_));
  // A single sigma x becomes [0, x]; a sigma of 0 lets OpenCV derive it from the kernel size.
  sigma_ = read_ordered_range("sigma_limit", 0.0);
  require_within(sigma_, 0, 1000, "sigma_limit");
  // Without a low end, a single alpha x stands for [x, x]: a fixed strength.
  alpha_ = read_ordered_range("alpha");
  require_within(alpha_, 0, 1, "alpha");
  threshold_ = param("threshold").get<double>();
  require_within(threshold_, 0, 255, "threshold");
}

cv::Mat UnsharpMask::apply(const cv::Mat& image, std::vector<Box>&) const {
  // Exactly three channels are required here, as no gray images are admitted.
  require_rgb_image(image, class_name());
  const int size = draw_odd_kernel_size(sizes_);
  const double sigma = draw_uniform(sigma_);
  const float alpha = static_cast<float>(draw_uniform(alpha_));
  const cv::Size kernel(size, size);
  // Per-thread working copies: fresh image-sized buffers cost page faults.
  thread_local cv::Mat blurred, mask, soft_mask;
  cv::GaussianBlur(image, blurred, kernel, sigma);
  // create keeps the thread's buffer when the size and type match the last call, and reallocates
  // it otherwise.
  mask.create(image.size(), image.type());
  // The row passes work on interleaved channel values: a row of 640 three-channel pixels is 1920
  // values. The pointers are taken per row, so rows need not be contiguous.
  const std::size_t count = static_cast<std::size_t>(image.cols) * image.channels();
  // 255 where the detail (the difference to the blur) exceeds the
  // threshold (an integer difference exceeds t when it exceeds floor(t)),
  // softened by the same blur.
  const int threshold = static_cast<int>(threshold_);
  for (int r = 0; r < image.rows; ++r) {
    core::VectorKernel<&detail_mask_row>::run(image.ptr<uchar>(r), blurred.ptr<uchar>(r),
                                              mask.ptr<uchar>(r), count, threshold);
  }
  // The mask is blurred with the same kernel and sigma as the image, so the sharpening fades in
  // over about the blur's width.
  cv::GaussianBlur(mask, soft_mask, kernel, sigma);
  // The output gets its own buffer, not a per-thread one: a returned cv::Mat shares its data, so
  // the thread's next call would overwrite it.
  cv::Mat out(image.size(), image.type());
  for (int r = 0; r < image.rows; ++r) {
    core::VectorKernel<&sharpen_row>::run(image.ptr<uchar>(r), blurred.ptr<uchar>(r),
                                          soft_mask.ptr<uchar>(r), out.ptr<uchar>(r), count, alpha);
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
