#include "augment_support/transforms/unsharp_mask.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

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
  sizes_ = read_kernel_sizes(param("blur_limit"), "blur_limit", 3);
  hold("blur_limit", kernel_sizes_json(sizes_));
  sigma_ = read_ordered_range("sigma_limit", 0.0);
  require_within(sigma_, 0, 1000, "sigma_limit");
  alpha_ = read_ordered_range("alpha");
  require_within(alpha_, 0, 1, "alpha");
  threshold_ = param("threshold").get<double>();
  require_within(threshold_, 0, 255, "threshold");
}

cv::Mat UnsharpMask::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const int size = draw_odd_kernel_size(sizes_);
  const double sigma = draw_uniform(sigma_);
  const double alpha = draw_uniform(alpha_);
  const cv::Size kernel(size, size);
  // Per-thread working copies: fresh image-sized buffers cost page faults.
  thread_local cv::Mat blurred, mask, soft_mask, sharpened, change;
  cv::GaussianBlur(image, blurred, kernel, sigma);
  // Where the detail is large enough, as a 0/255 mask per value, softened.
  cv::absdiff(image, blurred, mask);
  cv::Mat values = mask.reshape(1);  // compare takes a scalar on one channel only
  cv::compare(values, threshold_, values, cv::CMP_GT);
  cv::GaussianBlur(mask, soft_mask, kernel, sigma);
  cv::addWeighted(image, 1 + alpha, blurred, -alpha, 0, sharpened);
  // image + (sharpened - image) * mask / 255
  cv::subtract(sharpened, image, change, cv::noArray(), CV_16S);
  cv::multiply(change, soft_mask, change, 1.0 / 255, CV_16S);
  cv::Mat out;
  cv::add(image, change, out, cv::noArray(), CV_8U);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
