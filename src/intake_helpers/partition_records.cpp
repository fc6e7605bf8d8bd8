/*
 * Builds the partition record from its parts and strips a record down to the four keys sent to the
 * backend.
 */
#include "intake_helpers/partition_records.hpp"

#include <utility>

#include "intake_helpers/sizes.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {

Json make_partition_record(std::int64_t partition_num, std::int64_t sample_count,
                           std::int64_t total_bytes, std::string_view type, Json files) {
  Json record = Json::object();
  record["partitionNum"] = partition_num;
  record["sampleCount"] = sample_count;
  // Rounded up to whole MiB, so a single byte gives 1 and 0 bytes give 0.
  record["diskSizeMB"] = mib_rounded_up(total_bytes);
  record["type"] = std::string(type);
  record["files"] = std::move(files);
  return record;
}

Json partition_stats_entry(const Json& record) {
  Json entry = Json::object();
  // Copies only these four keys; "files" stays behind in the record.
  for (const char* key : {"partitionNum", "sampleCount", "diskSizeMB", "type"}) {
    entry[key] = record.at(key);
  }
  return entry;
}

}  // namespace orvane_data_processing::intake_helpers
