// One streaming augmentation run against a running local platform with its
// Kafka mock: lays out the sources (N pictures of 640x480 with boxes, as
// objects and the version's items), then publishes the target through
// create_probability_based_augmentation_pipeline and prints the rate.
//
//   bench_streaming_pipeline prepare --root DIR --base-url URL [--sources 50]
//   bench_streaming_pipeline run --bootstrap HOST:PORT [--target 2000]
// Both are called by bench/streaming_pipeline/run.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "augment_stream/stream_settings.hpp"
#include "augment_stream/streaming_pipeline.hpp"
#include "core/json_writer.hpp"
#include "platform/local_platform/local_platform.hpp"

namespace odp = orvane_data_processing;
using odp::Json;

namespace {

// This one id names both the dataset directory that prepare writes and the dataset_id the pipeline
// config reads.
constexpr const char* kDataset = "bench-ds";

// Pairs are read from argv[2] onward. A trailing argument with no value is dropped, and a repeated
// flag keeps its last value. For example, `run --bootstrap h:9092 --target 500` gives
// {--bootstrap: h:9092, --target: 500}.
std::map<std::string, std::string> options_of(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (int index = 2; index + 1 < argc; index += 2) options[argv[index]] = argv[index + 1];
  return options;
}

// A photo-like picture: gradients, noise and a few shapes.
std::vector<uchar> make_source(int seed) {
  // Seeding with n makes each source picture the same on every run.
  std::mt19937 random(static_cast<std::uint32_t>(seed));
  cv::Mat image(480, 640, CV_8UC3);
  for (int y = 0; y < image.rows; ++y) {
    for (int x = 0; x < image.cols; ++x) {
      // For seed 1, pixel (0,0) gets channels (7, 1, 0).
      image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>((x + seed * 7) % 256),
                                            static_cast<uchar>((y * 2 + seed) % 256),
                                            static_cast<uchar>((x + y) / 5 % 256));
    }
  }
  cv::Mat noise(image.size(), CV_8UC3);
  cv::randu(noise, 0, 40);
  // Adding CV_8U matrices saturates, so a channel near 255 plus noise stays at 255.
  image += noise;
  for (int n = 0; n < 6; ++n) {
    // Six filled circles with random centres, colours and radii from 10 to 69.
    cv::circle(image, {static_cast<int>(random() % 640), static_cast<int>(random() % 480)},
               10 + static_cast<int>(random() % 60),
               cv::Scalar(random() % 256, random() % 256, random() % 256), cv::FILLED);
  }
  std::vector<uchar> bytes;
  cv::imencode(".jpg", image, bytes);
  return bytes;
}

// Writes each source JPEG under root/objects/sources and writes all items into
// datasets/bench-ds/v1.0/items.json, which is the layout the local platform serves.
int prepare(const std::map<std::string, std::string>& options) {
  const std::string root = options.at("--root");
  const std::string base_url = options.at("--base-url");
  const int sources = std::stoi(options.count("--sources") ? options.at("--sources") : "50");
  Json items = Json::array();
  for (int n = 0; n < sources; ++n) {
    const std::string relative = "sources/" + std::to_string(n) + ".jpg";
    // create_directories does nothing when the folder already exists, so repeating it in each pass
    // is harmless.
    std::filesystem::create_directories(root + "/objects/sources");
    const std::vector<uchar> bytes = make_source(n);
    // The temporary stream writes the raw JPEG bytes in binary mode and closes at the end of the
    // statement.
    std::ofstream(root + "/objects/" + relative, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const Json boxes = Json::array(
        {{{"id", "b1"}, {"category", "thing"}, {"bbox", {40, 30, 120, 90}}},
         {{"id", "b2"}, {"category", "other"}, {"bbox", {300, 200, 80, 60}}}});
    items.push_back({{"_id", "src" + std::to_string(n)},
                     {"_idDataset", kDataset},
                     {"filename", std::to_string(n) + ".jpg"},
                     {"fileLocation", odp::platform::signed_object_url(base_url, relative)},
                     {"height", 480},
                     {"width", 640},
                     {"area", 307200},
                     {"versionInfo", Json::array({{{"version", "v1.0"},
                                                    {"itemSetType", "train"},
                                                    {"annotation", boxes}}})}});
  }
  std::filesystem::create_directories(root + "/datasets/" + kDataset + "/v1.0");
  odp::write_json_file(root + "/datasets/" + kDataset + "/v1.0/items.json", items);
  return 0;
}

int run(const std::map<std::string, std::string>& options) {
  const std::int64_t target = std::stoll(options.count("--target") ? options.at("--target") : "2000");
  ::setenv(odp::augment_stream::kS3DomainSetting, "127.0.0.1", 1);
  cv::setNumThreads(1);  // the stage workers are the parallelism
  // The target count and a pool of three strategies (flip, blur and posterize) go through the same
  // parser the service uses for its JSON.
  odp::augment_stream::DynamicPipelineConfig config =
      odp::augment_stream::parse_dynamic_pipeline_config(Json{
          {"TotalNewImages", target},
          {"augmentationId", "bench-aug"},
          {"dataset_id", kDataset},
          {"augmentationPool", Json::parse(R"([{"flip": {}}, {"blur": {}}, {"posterize": {}}])")}});
  // The topic names and the page size of 100 go to the pipeline's Kafka clients, which reach the
  // mock at --bootstrap.
  const Json kafka_config{{"bootstrap_servers", options.at("--bootstrap")},
                          {"dataset_request_topic", "augmentation_dataset_item_request"},
                          {"dataset_response_topic", "augmentation_dataset_item_response"},
                          {"upload_url_request_topic", "augmentation_PreSignedURL_request"},
                          {"upload_url_response_topic", "augmentation_PreSignedURL_response"},
                          {"new_items_topic", "update_augmented_dataset_items"},
                          {"page_size", 100}};
  auto pipeline =
      odp::augment_stream::create_probability_based_augmentation_pipeline(config, kafka_config);
  // A null pipeline exits with 1 before any timing.
  if (!pipeline) return 1;
  // The clock starts after the pipeline is created, so its setup is not in the rate.
  const auto start = std::chrono::steady_clock::now();
  pipeline->start();
  pipeline->wait_to_finish_processing_and_stop();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::size_t published = pipeline->get_all_items_from_last_stage().size();
  // The "result <published> <seconds>" line is the one figure the caller reads.
  std::printf("result %zu %.3f\n", published, seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_streaming_pipeline prepare|run --option value ...\n");
    return 2;
  }
  const std::string command = argv[1];
  // Options are parsed before the command is checked, so an unknown command still has its pairs
  // read first.
  const auto options = options_of(argc, argv);
  try {
    // A required option that is missing makes map::at throw std::out_of_range, which the catch
    // below turns into exit code 1.
    if (command == "prepare") return prepare(options);
    if (command == "run") return run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_streaming_pipeline: %s\n", error.what());
    return 1;
  }
  // Any command other than prepare or run exits with 2, the same code as the usage error.
  std::fprintf(stderr, "bench_streaming_pipeline: unknown command %s\n", command.c_str());
  return 2;
}
