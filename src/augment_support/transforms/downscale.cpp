#include "augment_support/transforms/downscale.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

int read_interpolation(const Json& pair, const char* key) {
  const Json* value = find_key(pair, key);
  if (value == nullptr)
    throw ValueError(std::string("interpolation_pair needs the key '") + key + "'");
  const long long code = read_int(*value, std::string("interpolation_pair['") + key + "']");
  if (code < cv::INTER_NEAREST || code > cv::INTER_LANCZOS4) {
    throw ValueError(std::string("interpolation_pair['") + key +
                     "'] must be an OpenCV interpolation code (0 to 4), got " +
                     std::to_string(code));
  }
  return static_cast<int>(code);
}

// The source index that OpenCV's nearest-neighbour resize reads for each of
// `to` destination indices when resizing `from` indices.
std::vector<int> nearest_sources(int from, int to) {
  const double inverse_scale = static_cast<double>(to) / from;
  const double step = 1. / inverse_scale;
  std::vector<int> sources(to);
  for (int i = 0; i < to; ++i) sources[i] = std::min(cvFloor(i * step), from - 1);
  return sources;
}

// Shrinking and enlarging back, both by nearest neighbour, in one pass: each
// output pixel is the input pixel that the two resizes would carry to it,
// and an output row that repeats the row above is copied whole.
cv::Mat nearest_down_and_up(const cv::Mat& image, const cv::Size& small) {
  std::vector<int> columns = nearest_sources(small.width, image.cols);
  const std::vector<int> down_columns = nearest_sources(image.cols, small.width);
  for (int& c : columns) c = down_columns[c];
  std::vector<int> rows = nearest_sources(small.height, image.rows);
  const std::vector<int> down_rows = nearest_sources(image.rows, small.height);
  for (int& r : rows) r = down_rows[r];

  const int channels = image.channels();
  const std::size_t row_bytes = static_cast<std::size_t>(image.cols) * channels;
  // Source columns never decrease along the row.
  const auto four_byte_end = static_cast<int>(
      std::lower_bound(columns.begin(), columns.end(), image.cols - 1) - columns.begin());
  cv::Mat out(image.size(), image.type());
  for (int y = 0; y < image.rows; ++y) {
    uchar* dst = out.ptr<uchar>(y);
    if (y > 0 && rows[y] == rows[y - 1]) {
      std::memcpy(dst, out.ptr<uchar>(y - 1), row_bytes);
      continue;
    }
    const uchar* src = image.ptr<uchar>(rows[y]);
    if (channels == 3) {
      // One 4-byte move per pixel, its fourth byte overwritten by the next
      // pixel, up to the pixels that read the source row's last pixel: its
      // fourth byte may lie past the image, so those move three.
      for (int x = 0; x < four_byte_end; ++x) std::memcpy(dst + 3 * x, src + 3 * columns[x], 4);
      for (int x = four_byte_end; x < image.cols; ++x) {
        std::memcpy(dst + 3 * x, src + 3 * columns[x], 3);
      }
    } else {
      for (int x = 0; x < image.cols; ++x) dst[x] = src[columns[x]];
    }
  }
  return out;
}

}  // namespace

const Declaration& Downscale::declaration() {
  static const Declaration declaration{
      "Downscale",
      {{"scale_range", ParamKind::Any, Json::array({0.25, 0.25}),
        "range of the shrink factor, inside (0, 1)"},
       {"interpolation_pair", ParamKind::Any, Json{{"downscale", 0}, {"upscale", 0}},
        "OpenCV interpolation codes: {'downscale': code, 'upscale': code}"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Shrinks the image and enlarges it back to its size."};
  return declaration;
}

Downscale::Downscale(const Json& keywords) : Transform(declaration(), keywords) {
  scale_ = read_pair(param("scale_range"), "scale_range");
  require_ordered(scale_, "scale_range");
  if (!(scale_.low > 0 && scale_.high < 1)) {
    throw ValueError("scale_range must lie inside (0, 1), got " + to_text(param("scale_range")));
  }
  const Json& pair = param("interpolation_pair");
  if (!pair.is_object()) throw_argument_type_error("interpolation_pair", "dict", pair);
  down_interpolation_ = read_interpolation(pair, "downscale");
  up_interpolation_ = read_interpolation(pair, "upscale");
}

cv::Mat Downscale::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  const double scale = draw_uniform(scale_);
  const cv::Size small(std::max(1, static_cast<int>(std::lround(image.cols * scale))),
                       std::max(1, static_cast<int>(std::lround(image.rows * scale))));
  if (down_interpolation_ == cv::INTER_NEAREST && up_interpolation_ == cv::INTER_NEAREST) {
    return nearest_down_and_up(image, small);
  }
  cv::Mat shrunk, out;
  cv::resize(image, shrunk, small, 0, 0, down_interpolation_);
  cv::resize(shrunk, out, image.size(), 0, 0, up_interpolation_);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
