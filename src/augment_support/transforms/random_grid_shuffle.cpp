/*
 * Splits the image into a rows x columns grid and shuffles the tiles only among tiles of equal
 * size, so every copy fits its new place. The output is assembled tile by tile, and each box moves
 * with the tile that wholly contains it. The shuffle uses the process-wide random source's engine.
 * Boxes spanning several tiles go to drop_box.
 */
#include "augment_support/transforms/random_grid_shuffle.hpp"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "augment_support/transforms/warp_settings.hpp"
#include "augment_support/transforms/warping.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// Tile edges along one axis: `count` tiles whose sizes differ by at most one.
std::vector<int> tile_edges(int pixels, int count) {
  std::vector<int> edges;
  // 10 pixels in 3 tiles give edges 0, 3, 6, 10, so tile sizes 3, 3, 4. The product is computed in
  // long long so large images do not overflow int.
  for (int i = 0; i <= count; ++i)
    edges.push_back(static_cast<int>(static_cast<long long>(i) * pixels / count));
  return edges;
}

// The bounds are inclusive, so a box touching a tile border still counts as inside.
bool inside(const Box& box, const cv::Rect& tile) {
  return box.x_min >= tile.x && box.y_min >= tile.y && box.x_max <= tile.x + tile.width &&
         box.y_max <= tile.y + tile.height;
}

}  // namespace

const Declaration& RandomGridShuffle::declaration() {
  static const Declaration declaration{
      "RandomGridShuffle",
      {{"grid", ParamKind::List, Json::array({3, 3}), "tiles down and across the image"},
       probability_param()},
      "Shuffles the tiles of a grid laid over the image."};
  return declaration;
}

RandomGridShuffle::RandomGridShuffle(const Json& keywords) : Transform(declaration(), keywords) {
  std::tie(rows_, columns_) = read_grid(param("grid"), "grid", 1000);
}

cv::Mat RandomGridShuffle::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  // A grid with more tiles than pixels along an axis would leave zero-size tiles.
  if (rows_ > image.rows || columns_ > image.cols) {
    throw ValueError("RandomGridShuffle: a grid of " + std::to_string(rows_) + " x " +
                     std::to_string(columns_) + " tiles does not fit a " +
                     std::to_string(image.cols) + " x " + std::to_string(image.rows) + " image");
  }
  const std::vector<int> ys = tile_edges(image.rows, rows_);
  const std::vector<int> xs = tile_edges(image.cols, columns_);
  std::vector<cv::Rect> tiles;
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) {
      tiles.emplace_back(cv::Point(xs[c], ys[r]), cv::Point(xs[c + 1], ys[r + 1]));
    }
  }
  // source[i]: the tile that lands at place i; shuffled among tiles of a size.
  std::map<std::pair<int, int>, std::vector<std::size_t>> by_size;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    // With column widths 3, 3, 4, the two 3-wide columns may swap but the 4-wide one stays put,
    // since copyTo needs equal sizes.
    by_size[{tiles[i].width, tiles[i].height}].push_back(i);
  }
  std::vector<std::size_t> source(tiles.size());
  for (const auto& [size, places] : by_size) {
    std::vector<std::size_t> drawn = places;
    // Using the shared engine means seeding the random source repeats the arrangement.
    random_source().with_engine(
        [&](auto& engine) { std::shuffle(drawn.begin(), drawn.end(), engine); });
    // drawn[k] is the tile moved to places[k], so source is a permutation within each size group.
    for (std::size_t k = 0; k < places.size(); ++k) source[places[k]] = drawn[k];
  }

  cv::Mat out(image.size(), image.type());
  for (std::size_t place = 0; place < tiles.size(); ++place) {
    // Every place is written exactly once, so out, created without initial values, ends up fully
    // covered.
    image(tiles[source[place]]).copyTo(out(tiles[place]));
  }
  for (Box& box : boxes) {
    // The first tile that contains the box is taken. A box lying on a shared edge belongs to the
    // earlier tile.
    const auto home = std::find_if(tiles.begin(), tiles.end(),
                                   [&](const cv::Rect& tile) { return inside(box, tile); });
    if (home == tiles.end()) {
      drop_box(box);
      continue;
    }
    const std::size_t from = static_cast<std::size_t>(home - tiles.begin());
    // Because source is a permutation, the tile's index is always found; place is where that tile
    // now sits.
    const std::size_t place =
        static_cast<std::size_t>(std::find(source.begin(), source.end(), from) - source.begin());
    // Whole-tile shifts keep the box size: a tile moved from (0, 0) to (6, 3) moves its box by (6,
    // 3).
    const cv::Point shift = tiles[place].tl() - tiles[from].tl();
    box = {box.x_min + shift.x, box.y_min + shift.y, box.x_max + shift.x, box.y_max + shift.y};
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
