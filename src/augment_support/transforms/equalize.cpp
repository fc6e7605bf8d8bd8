/*
 * Equalises the histogram of an RGB image, either for each channel on its own or only for the luma
 * channel of YCrCb, using either OpenCV's equalizeHist or a PIL-style lookup table. The
 * constructor reads the mode and by_channels once, and apply picks a path on each call. The PIL
 * path builds one 256-entry table per channel, interleaved in a single multi-channel row, and maps
 * every pixel through it. The luma path equalises channel 0 of YCrCb alone and converts back, so
 * the chroma is unchanged.
 */
#include "augment_support/transforms/equalize.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/pixel_ops.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// PIL's equalisation table: a histogram that is one value, or nearly so,
// is left alone; otherwise each value moves to the middle of its share of
// the cumulative count.
void pil_table(const std::array<int, 256>& histogram, uchar* table, int stride) {
  // last ends on the highest value that has a nonzero count, or on 0 when every count above 0 is
  // empty.
  int last = 255;
  while (last > 0 && histogram[last] == 0) --last;
  long long total = 0;
  for (int count : histogram) total += count;
  // The count of the highest value is left out of the step. Example: 1000 pixels with 10 at the
  // top value give step = 990 / 255 = 3. With fewer than 255 pixels below the top value, step is 0
  // and the table is the identity, which covers a single-valued channel.
  const long long step = (total - histogram[last]) / 255;
  // Starting at half a step puts each value in the middle of its share rather than at its start.
  long long running = step / 2;
  for (int v = 0; v < 256; ++v) {
    table[v * stride] = step == 0 ? static_cast<uchar>(v)
                                  : static_cast<uchar>(std::min<long long>(255, running / step));
    // The count of v is added only after its entry is written, so v maps from the count of values
    // strictly below it.
    running += histogram[v];
  }
}

cv::Mat pil_equalize(const cv::Mat& image) {
  const ChannelHistograms histograms = channel_histograms(image);
  const int channels = image.channels();
  // Channel c's entry for value v sits at byte v * channels + c, which is why pil_table takes the
  // channel count as its stride.
  cv::Mat table(1, 256, CV_8UC(channels));
  for (int c = 0; c < channels; ++c) pil_table(histograms[c], table.ptr<uchar>() + c, channels);
  return map_values(image, table);
}

cv::Mat cv_equalize(const cv::Mat& image) {
  cv::Mat out(image.size(), image.type());
  // The plane is reused across calls on the same thread, and equalizeHist runs on it in place.
  thread_local cv::Mat plane;  // per-thread working copy
  for (int c = 0; c < image.channels(); ++c) {
    cv::extractChannel(image, plane, c);
    cv::equalizeHist(plane, plane);
    cv::insertChannel(plane, out, c);
  }
  return out;
}

}  // namespace

const Declaration& Equalize::declaration() {
  static const Declaration declaration{
      "Equalize",
      {{"mode", ParamKind::Text, "cv", "'cv' (OpenCV's table) or 'pil' (PIL's table)"},
       {"by_channels", ParamKind::Boolean, true,
        "each channel on its own, else only the luma (Y of YCrCb)"},
       {"mask", ParamKind::Any, nullptr, "not supported: must stay null"},
       {"mask_params", ParamKind::List, Json::array(), "names of mask inputs; unused"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Histogram equalisation: values spread so that their histogram is as flat as possible."};
  return declaration;
}

Equalize::Equalize(const Json& keywords) : Transform(declaration(), keywords) {
  // read_choice gives the index in the list, so 1 means "pil".
  pil_ = read_choice(param("mode"), "mode", {"cv", "pil"}) == 1;
  by_channels_ = param("by_channels").get<bool>();
  // Parameters arrive as JSON, which cannot carry a mask image.
  if (!param("mask").is_null()) throw ValueError("Equalize takes no mask: mask must be null");
}

cv::Mat Equalize::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  if (by_channels_) return pil_ ? pil_equalize(image) : cv_equalize(image);
  thread_local cv::Mat ycrcb, luma;  // per-thread working copies
  // Only the single Y plane is equalised, so both helpers see a one-channel image here.
  cv::cvtColor(image, ycrcb, cv::COLOR_RGB2YCrCb);
  cv::extractChannel(ycrcb, luma, 0);
  luma = pil_ ? pil_equalize(luma) : cv_equalize(luma);
  cv::insertChannel(luma, ycrcb, 0);
  cv::Mat out;
  cv::cvtColor(ycrcb, out, cv::COLOR_YCrCb2RGB);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
