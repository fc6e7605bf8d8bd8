/*
 * Overwrites a random number of distinct channels with one fill value. The constructor reads the
 * count range and the fill and range-checks the fill. apply draws a count, shuffles the channel
 * indices with the shared random source, and writes a constant plane into the first `count` of
 * them on a copy of the image.
 */
#include "augment_support/transforms/channel_dropout.hpp"

#include <algorithm>
#include <numeric>
#include <tuple>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warp_settings.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& ChannelDropout::declaration() {
  static const Declaration declaration{
      "ChannelDropout",
      {{"channel_drop_range", ParamKind::Any, Json::array({1, 1}),
        "range of the number of channels dropped (fewer than the image has)"},
       {"fill", ParamKind::Any, 0, "value of the dropped channels, 0 to 255"},
       probability_param()},
      "Sets randomly chosen colour channels to one value."};
  return declaration;
}

ChannelDropout::ChannelDropout(const Json& keywords) : Transform(declaration(), keywords) {
  std::tie(low_, high_) = read_count_range(param("channel_drop_range"), "channel_drop_range", 1);
  fill_ = read_number(param("fill"), "fill");
  require_within(fill_, 0, 255, "fill");
}

cv::Mat ChannelDropout::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  // The test uses the upper bound, not the drawn count, so a range that could ever drop every
  // channel fails on every call: on a 3-channel image, high 3 always throws.
  if (high_ >= image.channels()) {
    throw ValueError("ChannelDropout: cannot drop " + std::to_string(high_) + " of " +
                     std::to_string(image.channels()) + " channels; at least one must stay");
  }
  const long long count = draw_int(low_, high_);
  std::vector<int> channels(image.channels());
  // Shuffling the full index list and taking its first `count` entries picks distinct channels, so
  // no channel is written twice.
  std::iota(channels.begin(), channels.end(), 0);
  random_source().with_engine(
      [&](auto& engine) { std::shuffle(channels.begin(), channels.end(), engine); });
  cv::Mat out = image.clone();
  thread_local cv::Mat plane;  // per-thread: the fill, one channel of the image's size
  // create keeps the existing buffer when size and type already match, so only a change of image
  // size reallocates.
  plane.create(image.size(), CV_8U);
  plane.setTo(fill_);
  for (long long i = 0; i < count; ++i) cv::insertChannel(plane, out, channels[i]);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
