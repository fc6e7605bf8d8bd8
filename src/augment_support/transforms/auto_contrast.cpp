/*
 * Builds a 256-entry lookup table for each channel from that channel's histogram and maps the
 * image through it. The constructor checks cutoff and ignore. apply clears the ignored value's
 * count and accumulates the histogram. It then finds the lowest and highest values left after
 * setting aside cutoff percent of the pixels at each end, and stretches between them along a
 * straight line ('pil') or along the cumulative counts ('cdf').
 */
#include "augment_support/transforms/auto_contrast.hpp"

#include <cmath>

#include "augment_support/transforms/pixel_ops.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// The darkest and brightest values once `cut` pixels are set aside at each
// end; low >= high when nothing is left to stretch.
std::pair<int, int> value_span(const std::array<long long, 256>& cumulative, double cut) {
  const long long total = cumulative[255];
  int low = 0, high = 255;
  while (low < 255 && cumulative[low] <= cut) ++low;
  while (high > 0 && total - cumulative[high - 1] <= cut) --high;
  return {low, high};
}

}  // namespace

const Declaration& AutoContrast::declaration() {
  static const Declaration declaration{
      "AutoContrast",
      {{"cutoff", ParamKind::Double, 0, "percent of the pixels set aside at each end, 0 to 50"},
       {"ignore", ParamKind::Any, nullptr, "a value 0 to 255 left out of the histogram, or null"},
       {"method", ParamKind::Text, "cdf",
        "'cdf' (follow the cumulative histogram) or 'pil' (a straight stretch)"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Stretches every channel so that its value range spans 0 to 255."};
  return declaration;
}

AutoContrast::AutoContrast(const Json& keywords) : Transform(declaration(), keywords) {
  cutoff_ = param("cutoff").get<double>();
  require_within(cutoff_, 0, 50, "cutoff");
  if (const Json& ignore = param("ignore"); !ignore.is_null()) {
    const long long value = read_int(ignore, "ignore");
    require_within(static_cast<double>(value), 0, 255, "ignore");
    ignore_ = static_cast<int>(value);
  }
  // read_choice returns the index in the list, so 0 selects cdf.
  cdf_ = read_choice(param("method"), "method", {"cdf", "pil"}) == 0;
}

cv::Mat AutoContrast::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  ChannelHistograms histograms = channel_histograms(image);
  // One row holding three channels: entry v of channel c sits at index v * 3 + c.
  cv::Mat table(1, 256, CV_8UC3);
  uchar* entries = table.ptr<uchar>();
  for (int c = 0; c < 3; ++c) {
    // Zeroing the count removes that value from both the limits and the cumulative curve.
    if (ignore_ >= 0) histograms[c][ignore_] = 0;
    std::array<long long, 256> cumulative{};
    long long running = 0;
    for (int v = 0; v < 256; ++v) cumulative[v] = running += histograms[c][v];
    const auto [low, high] = value_span(cumulative, running * cutoff_ / 100.0);
    for (int v = 0; v < 256; ++v) {
      double value = v;
      // When low >= high (a single-valued channel, or everything cut), the table stays the
      // identity.
      if (low < high) {
        if (cdf_) {
          const double span = static_cast<double>(cumulative[high] - cumulative[low]);
          // In cdf mode, values between the limits take their share of the counts above low:
          // halfway through those counts maps to about 128.
          value = v <= low ? 0 : v >= high ? 255 : (cumulative[v] - cumulative[low]) * 255.0 / span;
        } else {
          // With low 50 and high 200, v = 125 gives 127.5. Values outside the limits go below 0 or
          // above 255 and are saturated.
          value = (v - low) * 255.0 / (high - low);
        }
      }
      entries[v * 3 + c] = cv::saturate_cast<uchar>(value);
    }
  }
  return map_values(image, table);
}

}  // namespace orvane_data_processing::augment_transforms
