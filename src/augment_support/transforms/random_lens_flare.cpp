/*
 * Draws a lens flare on a copy of the image. A source point is drawn inside a region given in
 * fractions, and a line is laid through it at a drawn angle. Translucent circles are centred on
 * points of that line, and finally the source itself is drawn as concentric discs that fade
 * outward. Shapes are painted cumulatively into a thread_local overlay and blended into the output
 * after each one, but only within the union of the bounds drawn so far. Counts, sizes and colours
 * come from the process-wide random source; the constructor validates every parameter before use.
 */
#include "augment_support/transforms/random_lens_flare.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

struct Circle {
  // Blend weight of one circle, 0.05 to 0.2.
  double alpha;
  cv::Point centre;
  // The drawn radius, cubed, in pixels.
  int radius;
  cv::Scalar colour;
};

// Blends `overlay` into `output` with weight alpha, but only inside `area`:
// outside everything drawn so far the two images are equal, so the blend
// would change nothing there.
void blend_inside(const cv::Mat& overlay, cv::Mat& output, double alpha, const cv::Rect& area) {
  // Circle bounds can reach past the image, so they are clipped to it.
  const cv::Rect roi = area & cv::Rect(0, 0, output.cols, output.rows);
  if (roi.empty()) return;
  cv::Mat target = output(roi);
  // addWeighted writes into target, a view into output, so only the region changes.
  cv::addWeighted(overlay(roi), alpha, target, 1 - alpha, 0, target);
}

cv::Rect circle_bounds(const cv::Point& centre, int radius) {
  return {centre.x - radius, centre.y - radius, 2 * radius + 1, 2 * radius + 1};
}

}  // namespace

const Declaration& RandomLensFlare::declaration() {
  static const Declaration declaration{
      "RandomLensFlare",
      {{"flare_roi", ParamKind::Any, Json::array({0.0, 0.0, 1.0, 0.5}),
        "region of the source: x_min, y_min, x_max, y_max (fractions)"},
       {"angle_lower", ParamKind::Any, 0.0,
        "lower bound of the flare angle, fraction of a full turn"},
       {"angle_upper", ParamKind::Any, 1.0, "upper bound of the flare angle"},
       {"num_flare_circles_lower", ParamKind::Any, 6, "least number of flare circles"},
       {"num_flare_circles_upper", ParamKind::Any, 10, "greatest number of flare circles"},
       {"src_radius", ParamKind::Any, 400, "radius of the light source in pixels"},
       {"src_color", ParamKind::Any, Json::array({255, 255, 255}), "colour of the light source"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Lens flare: a bright source and flare circles along a line through it."};
  return declaration;
}

RandomLensFlare::RandomLensFlare(const Json& keywords) : Transform(declaration(), keywords) {
  roi_ = read_numbers(param("flare_roi"), 4, "flare_roi");
  for (double v : roi_) require_within(v, 0, 1, "flare_roi");
  // roi_ holds x_min, y_min, x_max, y_max; this checks their order after the range check.
  if (roi_[0] > roi_[2] || roi_[1] > roi_[3]) {
    throw ValueError("flare_roi must be [x_min, y_min, x_max, y_max] with min <= max, got " +
                     to_text(param("flare_roi")));
  }
  angle_ = {read_number(param("angle_lower"), "angle_lower"),
            read_number(param("angle_upper"), "angle_upper")};
  require_within(angle_, 0, 1, "angle_lower/angle_upper");
  require_ordered(angle_, "angle_lower/angle_upper");
  circles_low_ = read_int(param("num_flare_circles_lower"), "num_flare_circles_lower");
  circles_high_ = read_int(param("num_flare_circles_upper"), "num_flare_circles_upper");
  // Zero circles is allowed; then only the source is drawn.
  if (circles_low_ < 0 || circles_low_ > circles_high_) {
    throw ValueError("num_flare_circles_lower must lie between 0 and num_flare_circles_upper");
  }
  const long long radius = read_int(param("src_radius"), "src_radius");
  if (radius < 1 || radius > 100000) throw ValueError("src_radius must lie between 1 and 100000");
  src_radius_ = static_cast<int>(radius);
  src_color_ = read_colour(param("src_color"), "src_color");
}

cv::Mat RandomLensFlare::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const int width = image.cols, height = image.rows;
  // An angle share of 0.25 gives pi / 2 radians.
  const double angle = 2 * std::numbers::pi * draw_uniform(angle_);
  // With roi x from 0.0 to 1.0 on a 640-wide image, the source x is drawn from 0..640.
  const double cx = draw_uniform({roi_[0] * width, roi_[2] * width});
  const double cy = draw_uniform({roi_[1] * height, roi_[3] * height});
  const long long count = draw_int(circles_low_, circles_high_);

  // Candidate centres every 10 pixels along the line through the source.
  std::vector<cv::Point> line;
  // t spans width pixels starting at -cx, so at angle 0 the points run from x = 0 to just under
  // width. At other angles points may leave the image, where cv::circle clips them.
  for (double t = -cx; t < width - cx; t += 10) {
    line.emplace_back(static_cast<int>(cx + t * std::cos(angle)),
                      static_cast<int>(cy + t * std::sin(angle)));
  }
  // Empty only for an image of zero width; the source point is then the sole candidate.
  if (line.empty()) line.emplace_back(static_cast<int>(cx), static_cast<int>(cy));
  std::vector<Circle> circles;
  // A height of 600 gives 4. Heights of 400 or less get 2.
  const int max_rad = std::max(height / 100 - 2, 2);
  for (long long i = 0; i < count; ++i) {
    const double alpha = draw_uniform({0.05, 0.2});
    const cv::Point centre =
        line[static_cast<std::size_t>(draw_int(0, static_cast<long long>(line.size()) - 1))];
    // Cubed below, so draws 1..4 give radii 1, 8, 27 or 64 pixels.
    const int rad = static_cast<int>(draw_int(1, max_rad));
    cv::Scalar colour;
    // Each channel is drawn up to 50 below the source colour, floored at 0, so 255 gives 205..255.
    for (int c = 0; c < 3; ++c)
      colour[c] =
          static_cast<double>(draw_int(std::max(0LL, static_cast<long long>(src_color_[c]) - 50),
                                       static_cast<long long>(src_color_[c])));
    // Only the radius is cubed here; alpha and colour are stored as drawn.
    circles.push_back({alpha, centre, rad * rad * rad, colour});
  }

  // Working copies live per thread: fresh image-sized buffers cost page
  // faults on every call, the arithmetic does not.
  thread_local cv::Mat overlay;
  // Circles accumulate on the overlay, so each blend re-applies the earlier circles that lie
  // inside the union.
  image.copyTo(overlay);
  cv::Mat output = image.clone();
  cv::Rect drawn;
  for (const Circle& circle : circles) {
    cv::circle(overlay, circle.centre, circle.radius, circle.colour, cv::FILLED);
    // An empty Rect combined with r gives r, so drawn grows as the union of every circle's bounds.
    drawn |= circle_bounds(circle.centre, circle.radius);
    blend_inside(overlay, output, circle.alpha, drawn);
  }

  // The source: concentric discs, the smaller ones more opaque.
  const cv::Point source(static_cast<int>(cx), static_cast<int>(cy));
  // The overlay restarts from the flared output, so the source discs paint over the circles.
  output.copyTo(overlay);
  // One disc per 10 pixels of radius, so radius 400 gives 40 discs.
  const int steps = std::max(src_radius_ / 10, 1);
  drawn = cv::Rect();
  for (int i = 0; i < steps; ++i) {
    // Discs are spread evenly from radius 1 up to src_radius; a single step uses the full radius.
    const double t = steps == 1 ? 1.0 : static_cast<double>(i) / (steps - 1);
    const int radius = static_cast<int>(1 + t * (src_radius_ - 1));
    const double step_alpha = steps == 1 ? 1.0 : static_cast<double>(steps - 1 - i) / (steps - 1);
    // Weights fall from 1 for the smallest disc to 0 for the largest and are cubed to drop
    // quickly. With 40 steps, disc 20 gets (19/39)^3 ≈ 0.116.
    const double alpha = step_alpha * step_alpha * step_alpha;
    cv::circle(overlay, source, radius, src_color_, cv::FILLED);
    drawn |= circle_bounds(source, radius);
    blend_inside(overlay, output, alpha, drawn);
  }
  return output;
}

}  // namespace orvane_data_processing::augment_transforms
