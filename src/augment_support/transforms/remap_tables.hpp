#pragma once
// Remaps for the distortions that move every pixel on its own. A remap table
// (CV_32FC2, the output's size) holds for each output pixel the source pixel
// centre it reads, as cv::remap takes it. Tables are built in per-thread
// buffers: a fresh one per call would cost more in page faults than the remap
// itself. Smooth distortions are computed on a coarse grid of nodes and
// enlarged, which costs a fraction of evaluating every pixel and differs from
// it by far less than a pixel.

#include <functional>
#include <opencv2/core.hpp>
#include <vector>

#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

// The coarse grid of nodes for an image of `size`, about one node every
// `step` pixels along each axis (at least two per axis).
cv::Size coarse_grid(cv::Size size, double step);

// Where node `index` of a coarse axis of `nodes` nodes sits on a full axis of
// `pixels` pixels, in pixel-centre coordinates: the positions cv::resize
// aligns, so enlarging a node table interpolates between exactly these.
double coarse_node_position(int index, int nodes, int pixels);

// A distortion given as a function: for a pixel centre (x, y) of the output,
// the displacement (source minus output position, in pixels).
using DisplacementFunction = std::function<cv::Point2d(double x, double y)>;

// Evaluates `displacement_at` at the nodes of a grid of about one node every
// `step` pixels (see coarse_grid), as CV_32FC2.
cv::Mat sample_displacement(cv::Size size, double step,
                            const DisplacementFunction& displacement_at);

// Remaps `image` by `displacement` (CV_32FC2 at the nodes of a coarse grid,
// or at every pixel: source minus output position), enlarged linearly, and
// moves the boxes with the pixels.
cv::Mat remap_by_displacement(const cv::Mat& image, const cv::Mat& displacement,
                              const WarpSettings& settings, std::vector<Box>& boxes);

}  // namespace orvane_data_processing::augment_transforms
