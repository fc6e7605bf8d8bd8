/*
 * Encodes the image in memory with a JPEG or WebP codec at a drawn quality, then decodes it, so
 * the result carries that codec's loss. Three-channel images are converted to BGR before encoding
 * and back to RGB after decoding. Other images go to the codec as they are and are decoded as
 * grayscale. Boxes are left as they are.
 */
#include "augment_support/transforms/image_compression.hpp"

#include <algorithm>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& ImageCompression::declaration() {
  static const Declaration declaration{
      "ImageCompression",
      {{"compression_type", ParamKind::Text, "jpeg", "codec: 'jpeg' or 'webp'"},
       {"quality_range", ParamKind::Any, Json::array({99, 100}),
        "range of the codec quality, 1 to 100"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Encodes and decodes the image with a lossy codec."};
  return declaration;
}

ImageCompression::ImageCompression(const Json& keywords) : Transform(declaration(), keywords) {
  const std::string type = param("compression_type").get<std::string>();
  if (type == "jpeg") {
    extension_ = ".jpg";
  } else if (type == "webp") {
    extension_ = ".webp";
  } else {
    throw ValueError("compression_type must be 'jpeg' or 'webp', got '" + type + "'");
  }
  const Json& range = param("quality_range");
  if (!range.is_array() || range.size() != 2) {
    throw_argument_type_error("quality_range", "a list of two integers", range);
  }
  // A reversed range such as [50, 20] stands for the qualities between the two.
  const long long a = read_int(range[0], "quality_range");
  const long long b = read_int(range[1], "quality_range");
  quality_low_ = std::min(a, b);
  quality_high_ = std::max(a, b);
  require_within(Range{double(quality_low_), double(quality_high_)}, 1, 100, "quality_range");
}

cv::Mat ImageCompression::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  const int quality = static_cast<int>(draw_int(quality_low_, quality_high_));
  const int flag = extension_ == ".jpg" ? cv::IMWRITE_JPEG_QUALITY : cv::IMWRITE_WEBP_QUALITY;
  // The codecs expect BGR; chroma subsampling would otherwise treat red as blue.
  thread_local cv::Mat bgr_copy;  // per-thread working copy
  cv::Mat bgr;
  if (image.channels() == 3) {
    cv::cvtColor(image, bgr_copy, cv::COLOR_RGB2BGR);
    bgr = bgr_copy;
  } else {
    bgr = image;
  }
  std::vector<uchar> buffer;
  // The quality is passed as a flag and value pair.
  if (!cv::imencode(extension_, bgr, buffer, {flag, quality})) {
    throw ValueError(class_name() + ": the image could not be encoded");
  }
  // Decoded into a per-thread copy and converted from there into the result:
  // an in-place conversion would clone the whole image first.
  thread_local cv::Mat decoded;
  // The read flag follows the input's channel count, so the decoded image has the same number of
  // channels.
  cv::imdecode(buffer, image.channels() == 3 ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE, &decoded);
  if (decoded.empty()) throw ValueError(class_name() + ": the encoded image could not be decoded");
  cv::Mat out;
  if (image.channels() == 3) {
    cv::cvtColor(decoded, out, cv::COLOR_BGR2RGB);
  } else {
    // The copy keeps the result from sharing the thread_local buffer, which this thread's next
    // call overwrites.
    decoded.copyTo(out);
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
