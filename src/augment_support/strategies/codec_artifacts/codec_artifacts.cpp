/*
 * Builds the JPEG-artefact strategy. The bound quality_range is kept as a member and sent, with
 * the compression type fixed to "jpeg" and the probability pinned to 1, to an ImageCompression
 * transform inside a composition. apply only runs that composition and returns the boxes as given.
 */
#include "augment_support/strategies/codec_artifacts/codec_artifacts.hpp"

#include "augment_support/transforms/image_compression.hpp"

namespace orvane_data_processing::codec_artifacts {

using augment_support::ParamKind;

const augment_support::Declaration& CodecArtifactsAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "CodecArtifactsAugmentation",
      {{"quality_range", ParamKind::Any, Json::array({50, 20}), "range of the JPEG quality"},
       {"prob", ParamKind::Double, 1.0, "checked, not used"}},
      "JPEG compression artefacts."};
  return declaration;
}

CodecArtifactsAugmentation::CodecArtifactsAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  // The range is copied as given; the default [50, 20] lists its larger end first and is not
  // reordered here.
  quality_range_ = bound["quality_range"];
  Json keywords = Json::object();
  keywords["compression_type"] = "jpeg";
  keywords["quality_range"] = quality_range_;
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::ImageCompression>(keywords);
}

augment_support::AugmentResult CodecArtifactsAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                                 std::string_view) const {
  // There is no box check and no logging: bboxes go to the composition untouched.
  return augment_support::apply_composition(
      *transform_, image, bboxes, "object", augment_support::ResultBoxes::AsGiven,
      [&] { return "Compression artifacts applied with quality range"; });
}

}  // namespace orvane_data_processing::codec_artifacts
