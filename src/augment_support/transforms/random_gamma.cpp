/*
 * Reads a gamma range given in hundredths and rejects a low end of 0 or below. Each call draws one
 * gamma and applies it to every 8-bit value through a table built by value_table and applied by
 * map_values.
 */
#include "augment_support/transforms/random_gamma.hpp"

#include <cmath>

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RandomGamma::declaration() {
  static const Declaration declaration{
      "RandomGamma",
      {{"gamma_limit", ParamKind::Any, Json::array({80, 120}),
        "range [low, high] of the gamma in hundredths (100 leaves the image), or one value"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Gamma correction: v becomes 255 * (v / 255) ^ gamma, gamma drawn from the range / 100."};
  return declaration;
}

RandomGamma::RandomGamma(const Json& keywords) : Transform(declaration(), keywords) {
  // Kept in hundredths; apply divides the draw by 100, so the default 80..120 becomes 0.8..1.2.
  gamma_ = read_ordered_range("gamma_limit");
  // A gamma of 0 or below maps every value to white or divides by zero.
  if (!(gamma_.low > 0)) {
    throw ValueError("gamma_limit must be above 0, got " + to_text(param("gamma_limit")));
  }
}

cv::Mat RandomGamma::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  // A draw of 80 gives gamma 0.8, which brightens: v = 64 maps to 255 * 0.251^0.8 ≈ 84.
  const double gamma = draw_uniform(gamma_) / 100.0;
  // The table depends on the drawn gamma, so it is rebuilt on every call.
  return map_values(image,
                    value_table([gamma](int v) { return 255.0 * std::pow(v / 255.0, gamma); }));
}

}  // namespace orvane_data_processing::augment_transforms
