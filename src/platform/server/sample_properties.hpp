#pragma once
// Measuring samples during an import: image sizes from the header of each
// image (a GET cut after 64 KiB; the whole image decoded only when the
// header tells nothing), or any other measurement a video importer passes.

#include <functional>
#include <optional>
#include <string>

#include "core/image_header.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::platform::server {

// Measures one item of a processed-item entry {"sample_details", "is_complete"}
// and returns the entry.
using PropertiesFn = std::function<Json(Json entry)>;

// The size of the image at `url`: from its header, over a GET cut after 64
// KiB, else from the whole image decoded; nullopt when neither tells. Raises
// HttpError when the image cannot be fetched (transient failures are tried
// three times). The size is the one a decoder shows unless `orientation` is
// `stored`.
std::optional<ImageSize> fetch_image_size(const std::string& url,
                                          ImageOrientation orientation = ImageOrientation::applied);

// Image sizes: GETs the first 64 KiB of the item's `fileLocation` and reads
// the size from the header (JPEG, PNG, BMP, WebP); other images are fetched
// whole and decoded. Writes `image_height`, `image_width` and `image_area`
// into the item and sets `is_complete`. An image that cannot be fetched or
// read leaves the item unmeasured and incomplete, with a warning (its URL
// without the query).
Json calculate_image_properties(Json entry);

// Applies `properties_calculation_fn` to every element of the batch (items
// are wrapped as incomplete entries first) and returns the list of the
// measured items. An element whose measurement raises is logged and passed
// on unmeasured.
Json batch_calculate_sample_properties(
    Json batch, const PropertiesFn& properties_calculation_fn = calculate_image_properties);

}  // namespace orvane_data_processing::platform::server
