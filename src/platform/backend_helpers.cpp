/*
 * Builds the backend's item count and item page requests, checks each answer with
 * require_backend_data, and turns a count into a page total and a page answer into a Json item
 * array. The file also cuts Json arrays into fixed-size chunks, downloads a URL to a file with
 * retries on transient HTTP errors, and reads a train/val/test split from the words of a path. The
 * helpers in the anonymous namespace serve the public functions. dataset_query feeds page_query,
 * page_items unwraps both page requests, chunk_any backs both chunk_items overloads, and
 * path_part, split_of_segment and split_of_word back get_corresponding_split_type.
 */
#include "platform/backend_helpers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <thread>
#include <utility>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform {
namespace {

std::string dataset_query(const std::string& dataset_id, const std::string& dataset_version) {
  // Both values go through url_encode, so an id holding '&' or '=' cannot add or split query
  // parameters.
  return "datasetId=" + url_encode(dataset_id) + "&datasetVersion=" + url_encode(dataset_version);
}

std::string page_query(const std::string& dataset_id, const std::string& dataset_version,
                       std::int64_t page_number, std::int64_t page_size) {
  // The paging numbers are appended after the dataset parameters as plain decimals, which need no
  // encoding.
  return dataset_query(dataset_id, dataset_version) +
         fmt::format("&pageNumber={}&pageSize={}", page_number, page_size);
}

// No dataset version holds more items than this. A larger count is a broken
// answer: paging it would ask for millions of pages that do not exist.
constexpr std::int64_t kMaxItemCount = 1'000'000'000;

void require_page_size(std::int64_t page_size) {
  // A size of 0 would divide by zero in the page count at the end of
  // get_number_of_dataset_batches, so every paging entry point checks it before making a request.
  if (page_size < 1)
    throw ValueError(fmt::format("page size must be at least 1, got {}", page_size));
}

// The item list of a page answer: data {"items": [...]} (a bare list is
// accepted too), moved out of the answer.
Json page_items(Json response, std::string_view what) {
  // The response is taken by value so the item list can be moved out below. Once this check
  // passes, "data" is present and not null.
  require_backend_data(response, what);
  Json& data = response["data"];
  // A bare array under "data" is returned as it is.
  if (data.is_array()) return std::move(data);
  // find is only called on an object. Any other type of data falls through to end() and so to the
  // error below.
  const auto items = data.is_object() ? data.find("items") : data.end();
  if (items == data.end() || !items->is_array()) {
    throw ValueError(std::string(what) + " failed: the answer holds no item list");
  }
  // Moving out of the local copy hands back the array without copying every item.
  return std::move(*items);
}

// Items is a forwarding reference. For the const Json& overload it deduces to an lvalue reference,
// and for the rvalue overload it deduces to plain Json.
template <typename Items>
std::vector<Json> chunk_any(Items&& items, std::size_t chunk_size) {
  require_type(items.is_array(), "items", "a list");
  if (chunk_size == 0) throw ValueError("chunk size must be at least 1");
  std::vector<Json> chunks;
  // Reserves ceil(size / chunk_size) slots. For example, 250 items with a size of 100 give (250 +
  // 99) / 100 = 3.
  chunks.reserve((items.size() + chunk_size - 1) / chunk_size);
  Json chunk = Json::array();
  for (auto& item : items) {
    // A const or lvalue source is copied item by item. Only an owned rvalue array has its items
    // moved out.
    if constexpr (std::is_const_v<std::remove_reference_t<Items>> ||
                  std::is_lvalue_reference_v<Items>) {
      chunk.push_back(item);
    } else {
      chunk.push_back(std::move(item));
    }
    // A full chunk is handed over and replaced by a fresh empty array, so the next push starts a
    // new chunk.
    if (chunk.size() == chunk_size) {
      chunks.push_back(std::move(chunk));
      chunk = Json::array();
    }
  }
  // The trailing partial chunk is kept, so 250 items in chunks of 100 give 100, 100 and 50. An
  // empty array gives no chunks at all.
  if (!chunk.empty()) chunks.push_back(std::move(chunk));
  return chunks;
}

bool has_http_scheme(std::string_view url) {
  std::string head(url.substr(0, 8));
  std::transform(head.begin(), head.end(), head.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

// "val2017" -> ("val", "2017"); a word that names no split -> nullopt.
std::optional<std::string> split_of_word(std::string_view word, bool include_year) {
  // A word is leading letters followed only by digits. In "val2017" there are 3 letters and the
  // digits are "2017". In "v2a" the tail "2a" is not all digits, so the result is nullopt.
  std::size_t letters = 0;
  while (letters < word.size() && std::isalpha(static_cast<unsigned char>(word[letters]))) {
    ++letters;
  }
  const std::string_view digits = word.substr(letters);
  if (!std::all_of(digits.begin(), digits.end(),
                   [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return std::nullopt;
  }
  // The letter part is lower-cased, so "Train" and "VALID" match the table. A word with no letters
  // leaves an empty name, and that matches nothing.
  std::string name(word.substr(0, letters));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::array<std::pair<const char*, const char*>, 7> kSpellings{{
      {"train", "train"},
      {"training", "train"},
      {"val", "val"},
      {"valid", "val"},
      {"validation", "val"},
      {"test", "test"},
      {"testing", "test"},
  }};
  for (const auto& [spelling, split] : kSpellings) {
    // With include_year the digits are kept as written, so "val2017" gives "val2017"; without it,
    // the result is "val". A word with no digits gives the bare split either way.
    if (name == spelling) return std::string(split) + (include_year ? std::string(digits) : "");
  }
  return std::nullopt;
}

std::optional<std::string> split_of_segment(std::string_view segment, bool include_year) {
  // Words are runs of alphanumerics, tried left to right, and the first one that names a split
  // wins. For "instances_val2017", the word "instances" fails and "val2017" gives "val".
  std::size_t start = 0;
  while (start < segment.size()) {
    std::size_t end = start;
    while (end < segment.size() && std::isalnum(static_cast<unsigned char>(segment[end]))) ++end;
    // When end equals start, the character at start is a separator, which is skipped by the step
    // below.
    if (end > start) {
      if (auto split = split_of_word(segment.substr(start, end - start), include_year))
        return split;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// The path part of a URL, or the text itself when it has no scheme.
std::string_view path_part(std::string_view location) {
  const auto scheme_end = location.find("://");
  if (scheme_end != std::string_view::npos) {
    location.remove_prefix(scheme_end + 3);
    const auto path_start = location.find('/');
    location =
        path_start == std::string_view::npos ? std::string_view() : location.substr(path_start);
  }
  // The cut at '?' or '#' also applies to text without a scheme.
  return location.substr(0, location.find_first_of("?#"));
}

}  // namespace

bool is_truthy(const Json& value) {
  // Mirrors loose truthiness: null is false, and zero and empty text are false.
  switch (value.type()) {
    case Json::value_t::null:
      return false;
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return value.get<std::int64_t>() != 0;
    case Json::value_t::number_float:
      return value.get<double>() != 0.0;
    case Json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    default:
      // The remaining types, arrays and objects among them, are true when they are not empty.
      return !value.empty();
  }
}

const Json& require_backend_data(const Json& response, std::string_view what) {
  const Json* success = find_key(response, "success");
  const Json* data = find_key(response, "data");
  // The call fails unless "success" is present and truthy and "data" is present and not null. The
  // backend's message is used only when it is a string.
  if (success == nullptr || !is_truthy(*success) || data == nullptr || data->is_null()) {
    const Json* message = find_key(response, "message");
    std::string text = message != nullptr && message->is_string() ? message->get<std::string>()
                                                                  : std::string("no message");
    throw ValueError(std::string(what) + " failed: " + text);
  }
  return *data;
}

std::int64_t get_number_of_dataset_batches(RpcClient& rpc, const std::string& dataset_id,
                                           const std::string& dataset_version,
                                           std::int64_t page_size) {
  // The page size is checked before the request, so a bad size never reaches the backend.
  require_page_size(page_size);
  const Json response =
      rpc.get("/v2/dataset/item/count?" + dataset_query(dataset_id, dataset_version));
  const Json& data = require_backend_data(response, "item count request");
  const Json* count = find_key(data, "count");
  // The count must be an integer; a float or a string is refused.
  if (count == nullptr || !count->is_number_integer()) {
    throw ValueError("item count request failed: the answer holds no whole-number count");
  }
  // The bound is checked on the value's own signedness before get<std::int64_t>, so a huge
  // unsigned count is refused instead of being converted.
  const bool too_large = count->is_number_unsigned() ? count->get<std::uint64_t>() >
                                                           static_cast<std::uint64_t>(kMaxItemCount)
                                                     : count->get<std::int64_t>() > kMaxItemCount;
  if (too_large) {
    throw ValueError(fmt::format(
        "item count request failed: a count of {} items is beyond the {} a dataset version holds",
        count->dump(), kMaxItemCount));
  }
  const std::int64_t items = count->get<std::int64_t>();
  if (items < 0) {
    throw ValueError(fmt::format("item count request failed: a negative count of {} items", items));
  }
  // Ceiling division without forming items + page_size - 1, which could overflow for a very large
  // page_size. For example, 2500 items at 1000 give 2499 / 1000 + 1 = 3, and 2000 give 1999 / 1000
  // + 1 = 2.
  return items == 0 ? 0 : (items - 1) / page_size + 1;
}

Json get_batch_dataset_items(RpcClient& rpc, const std::string& dataset_id,
                             const std::string& dataset_version, std::int64_t page_number,
                             std::int64_t page_size) {
  require_page_size(page_size);
  return page_items(rpc.get("/v2/dataset/item/page?" +
                            page_query(dataset_id, dataset_version, page_number, page_size)),
                    "item page request");
}

Json get_train_export_batch_video_dataset_items(RpcClient& rpc, const std::string& dataset_id,
                                                const std::string& dataset_version,
                                                std::int64_t page_number, std::int64_t page_size,
                                                const std::string& input_type) {
  require_page_size(page_size);
  // Same as the image page request, with the export's input type appended, also encoded.
  return page_items(rpc.get("/v2/dataset/video_item/page?" +
                            page_query(dataset_id, dataset_version, page_number, page_size) +
                            "&inputType=" + url_encode(input_type)),
                    "video item page request");
}

std::vector<Json> chunk_items(const Json& items, std::size_t chunk_size) {
  // The lvalue overload copies the items into the chunks and leaves the caller's array untouched.
  return chunk_any(items, chunk_size);
}

std::vector<Json> chunk_items(Json&& items, std::size_t chunk_size) {
  // The rvalue overload moves each item into its chunk, which leaves the caller's array with
  // moved-from items.
  return chunk_any(std::move(items), chunk_size);
}

std::string download_file(const std::string& url, const std::string& path, int max_retries,
                          std::chrono::milliseconds timeout,
                          std::chrono::milliseconds retry_pause) {
  // The scheme is checked before any folder is created, so a refused URL leaves the disk
  // unchanged.
  if (!has_http_scheme(url)) {
    throw ValueError("only http and https downloads are supported: " + redact_url(url));
  }
  // A bare file name has no folder, and then nothing is created.
  const std::string folder = path_dirname(path);
  if (!folder.empty()) {
    std::error_code ignored;  // a failure shows up in the download itself
    std::filesystem::create_directories(folder, ignored);
  }
  HttpOptions options;
  options.stall_timeout = timeout;
  // Zero or a negative max_retries still makes one attempt.
  const int attempts = std::max(1, max_retries);
  // The loop ends only by returning the path or by throwing.
  for (int attempt = 1;; ++attempt) {
    try {
      http_download(url, path, options);
      return path;
    } catch (const HttpError& error) {
      // A non-transient error, or the last attempt, is rethrown with the original status and the
      // number of attempts made. The URL is redacted in both the error and the warning.
      if (!error.is_transient() || attempt >= attempts) {
        throw HttpError(error.status(),
                        fmt::format("download of {} failed after {} attempt{}: {}", redact_url(url),
                                    attempt, attempt == 1 ? "" : "s", error.what()));
      }
      log_warning("Download of %s failed (attempt %d of %d): %s", redact_url(url), attempt,
                  attempts, error.what());
      // The pause grows linearly with the attempt number. With 100 ms and 3 attempts, it waits 100
      // ms before attempt 2 and 200 ms before attempt 3.
      std::this_thread::sleep_for(retry_pause * attempt);
    }
  }
}

std::string get_corresponding_split_type(const std::string& path, bool include_year) {
  std::vector<std::string_view> segments;
  const std::string_view location = path_part(path);
  std::size_t start = 0;
  // The loop condition uses <= so the segment after the last separator is taken. Both '/' and '\\'
  // split segments, and empty segments from "//" are dropped.
  while (start <= location.size()) {
    std::size_t end = location.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = location.size();
    if (end > start) segments.push_back(location.substr(start, end - start));
    start = end + 1;
  }
  // An empty path, or one made only of separators, names no split.
  if (segments.empty()) return "unassigned";
  // Folders nearest to the file first, then the file's own name.
  for (std::size_t index = segments.size() - 1; index-- > 0;) {
    if (auto split = split_of_segment(segments[index], include_year)) return *split;
  }
  // The file name is judged only when no folder names a split, and only by its stem.
  const std::string stem = path_stem(segments.back());
  if (auto split = split_of_segment(stem, include_year)) return *split;
  return "unassigned";
}

std::string get_corresponding_split_type(const char* path, bool include_year) {
  // A null pointer is treated as empty text and so gives "unassigned".
  return get_corresponding_split_type(std::string(path != nullptr ? path : ""), include_year);
}

std::string get_corresponding_split_type(const Json& location, bool include_year) {
  // Null, numbers and any other non-text value give "unassigned" without being parsed.
  if (!location.is_string()) return "unassigned";
  return get_corresponding_split_type(location.get_ref<const std::string&>(), include_year);
}

}  // namespace orvane_data_processing::platform
