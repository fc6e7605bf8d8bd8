#pragma once
// Helpers over the backend client and the HTTP client that the jobs and
// importers share: item paging, chunking, file download with retries and the
// split named by a file path.
//
// Backend paths used here (query values percent-encoded):
//   GET /v2/dataset/item/count?datasetId=ID&datasetVersion=V         -> data {"count": N}
//   GET /v2/dataset/item/page?datasetId=ID&datasetVersion=V&pageNumber=P&pageSize=S
//                                                                      -> data {"items": [...]}
//   GET /v2/dataset/video_item/page?...&pageSize=S&inputType=T        -> data {"items": [...]}
// A BackendResponse whose `success` is falsy, or without `data`, raises
// ValueError carrying the backend's `message`.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "platform/partition_items.hpp"  // the import side's partition helpers
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::platform {

// Number of pages of `page_size` items the version holds: ceil(count / size),
// 0 for an empty version. ValueError for a page size below 1, and for a
// count that is negative or beyond the billion items a version may hold.
std::int64_t get_number_of_dataset_batches(RpcClient& rpc, const std::string& dataset_id,
                                           const std::string& dataset_version,
                                           std::int64_t page_size = 1000);

// One page of image items (pages count from 0), as a Json array.
Json get_batch_dataset_items(RpcClient& rpc, const std::string& dataset_id,
                             const std::string& dataset_version, std::int64_t page_number,
                             std::int64_t page_size);

// One page of video items for an export of `input_type`, as a Json array.
Json get_train_export_batch_video_dataset_items(RpcClient& rpc, const std::string& dataset_id,
                                                const std::string& dataset_version,
                                                std::int64_t page_number, std::int64_t page_size,
                                                const std::string& input_type);

// Cuts a Json array into arrays of at most `chunk_size` items, in order.
// TypeError when `items` is not an array, ValueError for a size of 0. The
// rvalue form moves the items instead of copying them.
std::vector<Json> chunk_items(const Json& items, std::size_t chunk_size);
std::vector<Json> chunk_items(Json&& items, std::size_t chunk_size);

// Downloads `url` (http or https only, else ValueError) to `path` through a
// temporary file renamed into place, creating the parent folder. Transient
// failures (connection errors, 5xx) are tried again up to `max_retries`
// attempts in all, pausing `retry_pause` x attempt between them; a 4xx fails
// at once. `timeout` bounds each stall (nothing moving for that long), never
// a download that keeps flowing. Errors carry the URL without its query.
// Returns `path`.
std::string download_file(const std::string& url, const std::string& path, int max_retries = 3,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60),
                          std::chrono::milliseconds retry_pause = std::chrono::milliseconds(100));

// The split that a file path or storage location names: "train", "val",
// "test" or "unassigned". The folders are searched from the file upwards,
// then the file's own name; words are cut at non-alphanumerics, so
// "instances_val2017.json" and ".../val2017/0001.jpg" both name "val".
// Accepted spellings: train/training, val/valid/validation, test/testing,
// each optionally followed by digits (a year). With `include_year`, the
// digits are kept ("val2017"). A URL is judged by its path only.
std::string get_corresponding_split_type(const std::string& path, bool include_year = false);
std::string get_corresponding_split_type(const char* path, bool include_year = false);
// Json form for callers holding a location that may be absent: a non-text
// value gives "unassigned".
std::string get_corresponding_split_type(const Json& location, bool include_year = false);

// True when `value` counts as true the way the backend's `success` is read:
// true, a non-zero number, a non-empty text, array or object.
bool is_truthy(const Json& value);

// The `data` of a successful BackendResponse; ValueError
// ("<what> failed: <message>") otherwise.
const Json& require_backend_data(const Json& response, std::string_view what);

}  // namespace orvane_data_processing::platform
