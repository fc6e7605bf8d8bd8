/*
 * Permutes the three colour channels. A shuffle of {0, 1, 2} drawn from the shared random source
 * becomes the from/to index pairs that cv::mixChannels copies into a fresh image of the same size
 * and type.
 */
#include "augment_support/transforms/channel_shuffle.hpp"

#include <algorithm>
#include <array>

#include "core/random.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& ChannelShuffle::declaration() {
  static const Declaration declaration{
      "ChannelShuffle",
      {{"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Reorders the red, green and blue channels by a random permutation."};
  return declaration;
}

ChannelShuffle::ChannelShuffle(const Json& keywords) : Transform(declaration(), keywords) {}

cv::Mat ChannelShuffle::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  std::array<int, 3> order{0, 1, 2};
  random_source().with_engine(
      [&](auto& engine) { std::shuffle(order.begin(), order.end(), engine); });
  // Output channel c takes input channel order[c].
  const int pairs[] = {order[0], 0, order[1], 1, order[2], 2};
  // Allocated up front because mixChannels writes into existing destination arrays rather than
  // creating them.
  cv::Mat out(image.size(), image.type());
  cv::mixChannels(&image, 1, &out, 1, pairs, 3);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
