/*
 * Posterises an image by ANDing every channel value with a mask of its top bits. The bit count is
 * checked once in the constructor and drawn per call from [low, high].
 */
#include "augment_support/transforms/posterize.hpp"

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& Posterize::declaration() {
  static const Declaration declaration{
      "Posterize",
      {{"num_bits", ParamKind::Any, 4, "bits kept per channel, 0 to 8, or a range [low, high]"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Keeps the top `num_bits` bits of every channel value."};
  return declaration;
}

Posterize::Posterize(const Json& keywords) : Transform(declaration(), keywords) {
  const Json& bits = param("num_bits");
  if (bits.is_array()) {
    if (bits.size() != 2)
      throw ValueError("num_bits must be an integer or [low, high], got " + to_text(bits));
    bits_low_ = read_int(bits[0], "num_bits");
    bits_high_ = read_int(bits[1], "num_bits");
  } else {
    bits_low_ = bits_high_ = read_int(bits, "num_bits");
  }
  // Shifting an 8-bit value by more than 8 is meaningless (and undefined).
  for (long long b : {bits_low_, bits_high_}) {
    if (b < 0 || b > 8) throw ValueError("num_bits must lie between 0 and 8, got " + to_text(bits));
  }
  // A single integer sets both ends, so only an explicit array can fail this order check.
  if (bits_low_ > bits_high_) throw ValueError("num_bits must be [low, high] with low <= high");
}

cv::Mat Posterize::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  const int bits = static_cast<int>(draw_int(bits_low_, bits_high_));
  // Worked values: 3 bits give mask 0xE0 and turn 182 into 160. 8 bits give 0xFF and leave every
  // value as it is. 0 bits give mask 0 and black out the image.
  const int mask = bits == 0 ? 0 : (0xFF << (8 - bits)) & 0xFF;
  return mask_values(image, static_cast<unsigned char>(mask));
}

}  // namespace orvane_data_processing::augment_transforms
