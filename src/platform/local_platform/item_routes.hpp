#pragma once
// Backend paths that add items to a dataset version:
//   POST /v2/dataset/insert_dataset_items  {"datasetId", "datasetItems"}:
//        each item is appended to datasets/<datasetId>/<version>/items.json of
//        every version its `versionInfo` names, with a new `_id`, `_idDataset`
//        and a `fileLocation` pointing at objects/<cloud_file_path>, so item
//        pages (an export) show it afterwards. Answers the new ids. A body or
//        item that cannot be placed refuses the whole request (400) and
//        nothing is written.

#include "platform/local_platform/local_platform.hpp"

namespace orvane_data_processing::platform {

void add_item_routes(LocalPlatform& platform);

}  // namespace orvane_data_processing::platform
