#pragma once
// Backend paths of a client-side dataset upload that need computed answers:
//   POST /v2/dataset/get_batch_pre_signed_upload_urls   one signed-looking URL
//        per requested name, pointing at objects/<name> of this platform
//   POST /v2/dataset/create-partition   appends the entries to the dataset
//        record served by GET /v2/dataset/<id> (responses/GET/v2/dataset/<id>.json)
//   POST /v2/dataset/add_blank_video_dataset_items   `itemsCount` new item ids
// The other upload calls (completion, annotation path) get the plain success
// answer, and every one of them is recorded in requests.jsonl.

#include "platform/local_platform/local_platform.hpp"

namespace orvane_data_processing::platform {

void add_upload_routes(LocalPlatform& platform);

}  // namespace orvane_data_processing::platform
