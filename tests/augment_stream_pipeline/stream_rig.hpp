#pragma once
// One streaming run on the test rig: the local platform with its Kafka mock
// and responders, sources in its object store (storage domain 127.0.0.1),
// and a chain built from a target and a pool. run() builds the pipeline,
// runs it under a watchdog and gathers what it published.
//
//   StreamRig rig;
//   rig.add_source("s1", 64, 48, boxes);
//   StreamOutcome outcome = rig.run(5, R"([{"blur": {}}])");

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "augment_stream/pipeline_config.hpp"
#include "core/json.hpp"
#include "scoped_setting.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/log_capture.hpp"

namespace orvane_data_processing::testing {

struct StreamOutcome {
  bool built = false;
  bool finished = false;        // the wait returned or threw within the watchdog
  std::string error;            // what the wait threw, if anything
  std::vector<Json> published;  // on the new-items topic, in order
  std::vector<Json> uploads;    // object PUTs the store took
  std::size_t results = 0;      // items the last stage handed back
};

class StreamRig {
 public:
  static constexpr const char* kDataset = "ds1";
  static constexpr const char* kAugmentation = "aug-1";

  StreamRig();

  LocalPlatformFixture& platform() { return platform_; }
  LogCapture& logs() { return logs_; }

  // A JPEG source of `width` × `height` whose source-version entry holds one
  // annotation per box (ids "<id>-a0", ...); returns its record.
  Json add_source(const std::string& id, int width, int height, const Json& boxes);
  // A source whose file location is `url` (a missing object, a page).
  Json add_source_at(const std::string& id, const std::string& url);

  Json kafka_config(std::int64_t page_size = 100) const;

  StreamOutcome run(std::int64_t target, const std::string& pool_json, std::int64_t page_size = 100,
                    std::chrono::seconds watchdog = std::chrono::seconds(120));

  // The sources as written, by id.
  const Json& source(const std::string& id) const;

 private:
  Json source_record(const std::string& id, const std::string& url, int width, int height,
                     const Json& boxes) const;

  LogCapture logs_;
  ScopedSetting s3_domain_;
  LocalPlatformFixture platform_;
  std::string bootstrap_;
  Json sources_ = Json::array();
};

}  // namespace orvane_data_processing::testing
