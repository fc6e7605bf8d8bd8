/*
 * Builds remap tables from displacement fields and applies them with cv::remap, moving the boxes
 * through the same map. A displacement is sampled on a coarse node grid by sample_displacement,
 * which places its nodes with coarse_grid and coarse_node_position. remap_by_displacement then
 * enlarges the field bilinearly and adds the identity table, turning offsets into absolute source
 * positions, before remapping. The identity and result tables live in per-thread scratch buffers,
 * which are reused while the image size stays the same.
 */
#include "augment_support/transforms/remap_tables.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/warping.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// Per-thread buffers, reused while image sizes repeat.
struct Scratch {
  cv::Mat table;
  cv::Mat identity;
};

Scratch& scratch() {
  thread_local Scratch buffers;
  return buffers;
}

// The table in which every output pixel reads its own position.
const cv::Mat& identity_table(cv::Size size) {
  // Rebuilt only when the size changes, so alternating sizes on one thread rebuild it every time.
  // The returned reference stays valid until the next call on this thread with a different size.
  cv::Mat& identity = scratch().identity;
  if (identity.size() != size) {
    std::vector<float> columns(size.width), rows(size.height);
    std::iota(columns.begin(), columns.end(), 0.0F);
    std::iota(rows.begin(), rows.end(), 0.0F);
    cv::Mat planes[2];
    // Channel 0 holds x and channel 1 holds y. In a 3x2 image every row of x reads 0,1,2, while y
    // is 0 on the first row and 1 on the second. reshape turns the column vector of x values into
    // one row before it is repeated.
    cv::repeat(cv::Mat(columns).reshape(1, 1), size.height, 1, planes[0]);
    cv::repeat(cv::Mat(rows), 1, size.width, planes[1]);
    cv::merge(planes, 2, identity);
  }
  return identity;
}

// The largest distance a value of `displacement` moves along either axis.
double largest_move(const cv::Mat& displacement) {
  double low = 0, high = 0;
  // reshape(1) views both channels as one, so x and y moves are ranked together. A field spanning
  // -3 to 2 gives a largest move of 3.
  cv::minMaxIdx(displacement.reshape(1), &low, &high);
  return std::max(std::abs(low), std::abs(high));
}

cv::Mat remap_with_boxes(const cv::Mat& image, const cv::Mat& table, double reach,
                         const WarpSettings& settings, std::vector<Box>& boxes) {
  cv::Mat out;
  cv::remap(image, out, table, cv::noArray(), settings.interpolation, settings.border_mode,
            settings.fill);
  move_boxes_through_map(table, reach, boxes);
  return out;
}

}  // namespace

cv::Size coarse_grid(cv::Size size, double step) {
  const auto nodes = [step](int pixels) {
    // For 100 pixels and step 16, ceil(6.25) gives 7 nodes. Step 1000 gives 1 node, which is
    // raised to 2. A 1-pixel axis stays at 1 node, because the upper bound is the pixel count.
    return std::clamp(static_cast<int>(std::ceil(pixels / step)), std::min(2, pixels), pixels);
  };
  return {nodes(size.width), nodes(size.height)};
}

double coarse_node_position(int index, int nodes, int pixels) {
  // Node 0 of 7 on 100 pixels sits at 0.5*100/7-0.5, about 6.64, and node 6 sits at about 92.36.
  return (index + 0.5) * pixels / nodes - 0.5;
}

cv::Mat sample_displacement(cv::Size size, double step,
                            const DisplacementFunction& displacement_at) {
  const cv::Size grid = coarse_grid(size, step);
  cv::Mat displacement(grid, CV_32FC2);
  for (int row = 0; row < grid.height; ++row) {
    const double y = coarse_node_position(row, grid.height, size.height);
    auto* node = displacement.ptr<cv::Vec2f>(row);
    for (int column = 0; column < grid.width; ++column) {
      const cv::Point2d move =
          displacement_at(coarse_node_position(column, grid.width, size.width), y);
      node[column] = {static_cast<float>(move.x), static_cast<float>(move.y)};
    }
  }
  return displacement;
}

cv::Mat remap_by_displacement(const cv::Mat& image, const cv::Mat& displacement,
                              const WarpSettings& settings, std::vector<Box>& boxes) {
  CV_Assert(displacement.type() == CV_32FC2);
  const cv::Mat& identity = identity_table(image.size());
  cv::Mat& table = scratch().table;
  // A field already at full size needs no enlarging and is added to the identity directly.
  if (displacement.size() == image.size()) {
    cv::add(displacement, identity, table);
  } else {
    // Bilinear enlarging of the node field into the scratch table, which is then offset in place
    // by the identity.
    cv::resize(displacement, table, image.size(), 0, 0, cv::INTER_LINEAR);
    cv::add(table, identity, table);
  }
  // Enlarging interpolates, so no pixel moves further than a node does.
  return remap_with_boxes(image, table, largest_move(displacement), settings, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
