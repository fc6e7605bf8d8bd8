#include "augment_support/transforms/shift_scale_rotate.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

int read_flag(const Json& value, const char* name, std::initializer_list<int> allowed) {
  if (!value.is_number_integer()) {
    throw ValueError(std::string(name) + " must be an OpenCV flag, got " + to_text(value));
  }
  const long long flag = value.get<long long>();
  if (std::find(allowed.begin(), allowed.end(), flag) == allowed.end()) {
    throw ValueError(std::string(name) + " is not a supported OpenCV flag: " + to_text(value));
  }
  return static_cast<int>(flag);
}

// Points on the outline the box is taken to stand for: its corners, or the
// ellipse inscribed in it (which keeps rotated boxes tight).
std::vector<cv::Point2d> outline(const Box& box, bool ellipse) {
  if (!ellipse) {
    return {{box.x_min, box.y_min},
            {box.x_max, box.y_min},
            {box.x_max, box.y_max},
            {box.x_min, box.y_max}};
  }
  constexpr int kPoints = 72;
  const double cx = (box.x_min + box.x_max) / 2, cy = (box.y_min + box.y_max) / 2;
  const double rx = (box.x_max - box.x_min) / 2, ry = (box.y_max - box.y_min) / 2;
  std::vector<cv::Point2d> points;
  points.reserve(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const double t = 2 * std::numbers::pi * i / kPoints;
    points.emplace_back(cx + rx * std::cos(t), cy + ry * std::sin(t));
  }
  return points;
}

}  // namespace

const Declaration& ShiftScaleRotate::declaration() {
  static const Declaration declaration{
      "ShiftScaleRotate",
      {{"shift_limit", ParamKind::Any, Json::array({-0.0625, 0.0625}),
        "shift range as a fraction of each side"},
       {"scale_limit", ParamKind::Any, Json::array({-0.1, 0.1}), "scale range added to 1"},
       {"rotate_limit", ParamKind::Any, Json::array({-45, 45}), "rotation range in degrees"},
       {"interpolation", ParamKind::Any, cv::INTER_LINEAR, "OpenCV interpolation flag"},
       {"border_mode", ParamKind::Any, cv::BORDER_REFLECT_101, "OpenCV border flag"},
       {"rotate_method", ParamKind::Any, "largest_box", "box rotation: 'largest_box' or 'ellipse'"},
       {"mask_interpolation", ParamKind::Any, cv::INTER_NEAREST,
        "OpenCV interpolation flag for masks"},
       {"fill", ParamKind::Any, 0, "fill value for constant borders"},
       {"fill_mask", ParamKind::Any, 0, "fill value of masks for constant borders"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Random affine shift, scale and rotation about the image centre."};
  return declaration;
}

ShiftScaleRotate::ShiftScaleRotate(const Json& keywords) : Transform(declaration(), keywords) {
  shift_ = read_ordered_limit("shift_limit");
  scale_ = read_ordered_limit("scale_limit");
  if (scale_.low <= -1) throw ValueError("scale_limit must stay above -1 (a positive scale)");
  rotate_ = read_ordered_limit("rotate_limit");
  interpolation_ = read_flag(
      param("interpolation"), "interpolation",
      {cv::INTER_NEAREST, cv::INTER_LINEAR, cv::INTER_CUBIC, cv::INTER_AREA, cv::INTER_LANCZOS4});
  border_mode_ = read_flag(param("border_mode"), "border_mode",
                           {cv::BORDER_CONSTANT, cv::BORDER_REPLICATE, cv::BORDER_REFLECT,
                            cv::BORDER_WRAP, cv::BORDER_REFLECT_101});
  const std::string method = read_text(param("rotate_method"), "rotate_method");
  if (method != "largest_box" && method != "ellipse") {
    throw ValueError("rotate_method must be 'largest_box' or 'ellipse', got '" + method + "'");
  }
  ellipse_ = method == "ellipse";
  read_flag(
      param("mask_interpolation"), "mask_interpolation",
      {cv::INTER_NEAREST, cv::INTER_LINEAR, cv::INTER_CUBIC, cv::INTER_AREA, cv::INTER_LANCZOS4});
  fill_ = read_fill(param("fill"), "fill");
  read_fill(param("fill_mask"), "fill_mask");
}

cv::Mat ShiftScaleRotate::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const double angle = draw_uniform(rotate_);
  const double scale = 1.0 + draw_uniform(scale_);
  const double dx = draw_uniform(shift_);
  const double dy = draw_uniform(shift_);

  // Pixel centres sit at half-integer positions of the box coordinates, so
  // the centre of rotation is the image's true centre for both.
  const cv::Point2f centre((image.cols - 1) / 2.0F, (image.rows - 1) / 2.0F);
  cv::Mat matrix = cv::getRotationMatrix2D(centre, angle, scale);
  matrix.at<double>(0, 2) += dx * image.cols;
  matrix.at<double>(1, 2) += dy * image.rows;

  cv::Mat out;
  cv::warpAffine(image, out, matrix, image.size(), interpolation_, border_mode_, fill_);

  const double a = matrix.at<double>(0, 0), b = matrix.at<double>(0, 1),
               c = matrix.at<double>(0, 2);
  const double d = matrix.at<double>(1, 0), e = matrix.at<double>(1, 1),
               f = matrix.at<double>(1, 2);
  for (Box& box : boxes) {
    double x_min = INFINITY, y_min = INFINITY, x_max = -INFINITY, y_max = -INFINITY;
    for (const cv::Point2d& point : outline(box, ellipse_)) {
      const double px = point.x - 0.5, py = point.y - 0.5;
      const double x = a * px + b * py + c + 0.5;
      const double y = d * px + e * py + f + 0.5;
      x_min = std::min(x_min, x);
      x_max = std::max(x_max, x);
      y_min = std::min(y_min, y);
      y_max = std::max(y_max, y);
    }
    box = {x_min, y_min, x_max, y_max};
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
