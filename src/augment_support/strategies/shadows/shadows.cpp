/*
 * Builds the shadow strategy from bound parameters. The constructor interleaves the two region
 * pairs into one four-value region and passes it, with three parameters unchanged, to one
 * RandomShadow transform wrapped in a COCO-box composition. apply runs that composition with
 * "object" as each box's label. It returns the composed boxes without checking their type. The
 * region list is also kept on the object so shadows_roi() can read it back.
 */
#include "augment_support/strategies/shadows/shadows.hpp"

#include "augment_support/transforms/random_shadow.hpp"
#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::shadows {

using augment_support::ParamKind;

namespace {

const Json& item(const Json& pair, std::size_t index) {
  if (!pair.is_array()) {
    throw odp::TypeError("'" + augment_transforms::json_type_name(pair) +
                         "' object is not subscriptable");
  }
  if (index >= pair.size()) throw odp::IndexError("list index out of range");
  return pair[index];
}

}  // namespace

const augment_support::Declaration& ShadowAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "ShadowAugmentation",
      {{"prob", ParamKind::Double, 1.0, "checked, not used"},
       {"shadow_roi_x", ParamKind::Any, Json::array({0, 1}), "left and right edge of the region"},
       {"shadow_roi_y", ParamKind::Any, Json::array({0, 1}), "top and bottom edge of the region"},
       {"num_shadows_limit", ParamKind::Any, Json::array({2, 3}), "range of the number of shadows"},
       {"shadow_dimension", ParamKind::Any, 4, "corners per shadow"},
       {"shadow_intensity_range", ParamKind::Any, Json::array({0.2, 0.7}),
        "range of the darkening"}},
      "Random shadows in a region."};
  return declaration;
}

ShadowAugmentation::ShadowAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  const Json& x = bound["shadow_roi_x"];
  const Json& y = bound["shadow_roi_y"];
  // Only the first two elements of each pair are read, so extra elements are ignored. With the
  // defaults x = [0, 1] and y = [0, 1], the region is [0, 0, 1, 1].
  shadows_roi_ =
      Json::array({item(x, 0), item(y, 0), item(x, 1), item(y, 1)});  // left, top, right, bottom
  Json keywords = Json::object();
  keywords["shadow_roi"] = shadows_roi_;
  augment_support::pass_on(keywords, bound,
                           {"num_shadows_limit", "shadow_intensity_range", "shadow_dimension"});
  // p is fixed at 1 so the transform runs on every call. The declared prob is bound and
  // type-checked but not forwarded.
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::RandomShadow>(keywords);
}

augment_support::AugmentResult ShadowAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                         std::string_view) const {
  // One "object" label is made per box, counted by box_count, so bboxes must have a length.
  // AsGiven skips the list-or-null check on the composed boxes.
  return augment_support::apply_composition(*transform_, image, bboxes, "object",
                                            augment_support::ResultBoxes::AsGiven,
                                            [&] { return "Shadow applied with shadow_dimension"; });
}

}  // namespace orvane_data_processing::shadows
