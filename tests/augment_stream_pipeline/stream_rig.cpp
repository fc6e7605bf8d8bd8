#include "stream_rig.hpp"

#include <gtest/gtest.h>

#include <future>

#include "augment_stream/stream_settings.hpp"
#include "augment_stream/streaming_pipeline.hpp"
#include "core/errors.hpp"
#include "support/kafka_mock.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::testing {

StreamRig::StreamRig()
    : s3_domain_(augment_stream::kS3DomainSetting, "127.0.0.1"),
      bootstrap_(platform_.kafka().bootstrap()) {}

Json StreamRig::source_record(const std::string& id, const std::string& url, int width, int height,
                              const Json& boxes) const {
  Json annotations = Json::array();
  for (std::size_t n = 0; n < boxes.size(); ++n) {
    const Json& box = boxes[n];
    annotations.push_back({{"id", id + "-a" + std::to_string(n)},
                           {"category", "thing" + std::to_string(n)},
                           {"bbox", box},
                           {"area", box[2].get<double>() * box[3].get<double>()}});
  }
  Json record = Json::object();
  record["_id"] = id;
  record["_idDataset"] = kDataset;
  record["filename"] = id + ".jpg";
  record["fileLocation"] = url;
  record["height"] = height;
  record["width"] = width;
  record["area"] = width * height;
  record["versionInfo"] =
      Json::array({{{"version", "v1.0"}, {"itemSetType", "train"}, {"annotation", annotations}},
                   {{"version", "v0.9"}, {"itemSetType", "val"}, {"annotation", Json::array()}}});
  return record;
}

Json StreamRig::add_source(const std::string& id, int width, int height, const Json& boxes) {
  const std::string url = platform_.put_object(
      "sources/" + id + ".jpg",
      make_test_jpeg(width, height, static_cast<std::uint32_t>(sources_.size() + 1)));
  sources_.push_back(source_record(id, url, width, height, boxes));
  platform_.write_items(kDataset, "v1.0", sources_);
  return sources_.back();
}

Json StreamRig::add_source_at(const std::string& id, const std::string& url) {
  sources_.push_back(source_record(id, url, 64, 48, Json::array()));
  platform_.write_items(kDataset, "v1.0", sources_);
  return sources_.back();
}

const Json& StreamRig::source(const std::string& id) const {
  for (const Json& record : sources_) {
    if (record["_id"] == id) return record;
  }
  throw KeyError(id);
}

Json StreamRig::kafka_config(std::int64_t page_size) const {
  return Json{{"bootstrap_servers", bootstrap_},
              {"dataset_request_topic", "augmentation_dataset_item_request"},
              {"dataset_response_topic", "augmentation_dataset_item_response"},
              {"upload_url_request_topic", "augmentation_PreSignedURL_request"},
              {"upload_url_response_topic", "augmentation_PreSignedURL_response"},
              {"new_items_topic", "update_augmented_dataset_items"},
              {"consumer_group", "ignored"},
              {"page_size", page_size}};
}

StreamOutcome StreamRig::run(std::int64_t target, const std::string& pool_json,
                             std::int64_t page_size, std::chrono::seconds watchdog) {
  StreamOutcome outcome;
  TopicReader published(bootstrap_, "update_augmented_dataset_items");
  augment_stream::DynamicPipelineConfig config = augment_stream::parse_dynamic_pipeline_config(
      Json{{"TotalNewImages", target},
           {"augmentationId", kAugmentation},
           {"dataset_id", kDataset},
           {"augmentationPool", Json::parse(pool_json)}});
  auto pipeline = augment_stream::create_probability_based_augmentation_pipeline(
      config, kafka_config(page_size));
  outcome.built = pipeline != nullptr;
  if (!pipeline) return outcome;
  pipeline->start();
  auto waited = std::async(std::launch::async, [&] {
    try {
      pipeline->wait_to_finish_processing_and_stop();
    } catch (const std::exception& error) {
      outcome.error = error.what();
    }
  });
  outcome.finished = waited.wait_for(watchdog) == std::future_status::ready;
  if (!outcome.finished) {
    ADD_FAILURE() << "the run did not end within the watchdog";
    pipeline->request_stop();
    waited.wait();
  }
  outcome.results = pipeline->get_all_items_from_last_stage().size();
  pipeline.reset();
  // Every confirmed item is on the topic by now: wait until the reader has
  // them all, then a short settle shows that nothing more comes.
  published.wait_for(logs_.count(spdlog::level::info, "Generated images: "));
  outcome.published = published.settle(std::chrono::milliseconds(300));
  outcome.uploads = platform_.uploads();
  return outcome;
}

}  // namespace orvane_data_processing::testing
