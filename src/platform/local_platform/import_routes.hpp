#pragma once
// Backend paths of the import road, answered from an ImportStore (dataset
// records, items, import actions under the root; see docs/local-platform.md):
//   POST /v2/dataset/create/new?projectId=           a dataset record, hex id;
//        a URL or archive dataset gets its import action at once
//   POST /v2/dataset/complete_dataset_items_upload   the import action of a local upload
//   POST /v2/dataset/update_annotation_path/<id>     appends to `annotationPaths`
//   POST /v2/dataset/add_blank_video_dataset_items   blank video items, their ids
//   POST /v2/dataset/partition/files                 image items, or video items' media
//   GET  /v2/dataset/partition/unprocessed           sample partitions not processed yet
//   GET  /v2/dataset/partition/items                 a partition's items, paged
//   PUT  /v2/dataset/update-dataset-items/           merges fields into image items
//   PUT  /v2/dataset/update-video-dataset-items/     merges fields into video items
//   POST /v2/dataset/partition/status                marks partitions processed
//   PUT  /v2/dataset/annotation/complete-labeling/<id>/<version>
//                                                    writes the labelled items out
//   GET  /v2/dataset/url-size?url=                   the size of one of its own objects
// Add them before add_upload_routes (first added wins).

#include "platform/local_platform/local_platform.hpp"

namespace orvane_data_processing::platform {

void add_import_routes(LocalPlatform& platform);

}  // namespace orvane_data_processing::platform
