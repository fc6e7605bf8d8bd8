/*
 * Runs an in-process mock Kafka cluster that plays the platform's side of several topics. The
 * constructor creates the topics, one producer for the two response topics and three Responder
 * threads, on page requests, address requests and new items, each reading its topic from offset 0
 * and handing JSON objects to an Impl method. Page requests are answered with slices of stored
 * items, address requests with object URLs whose outcome tests can script beforehand, and new
 * items are appended to a JSON-lines record. The bootstrap address is written to
 * kafka_bootstrap.txt and put into actions that name the local Kafka. Destruction stops every
 * responder before the producer is flushed.
 */
#include "platform/local_platform/local_kafka.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "core/kafka/kafka.hpp"
#include "core/kafka/kafka_mock_cluster.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "platform/local_platform/local_store.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The mock cluster does not hold fetches, so this is how quickly the
// responders see a request.
constexpr std::chrono::milliseconds kFetchWait{5};
// Bounds each wait in run(), so a Responder notices stopping_ within this time even if nothing
// arrives.
constexpr std::chrono::milliseconds kStopCheck{100};

// Missing or non-string values read as an empty string.
std::string text_of(const Json& record, const char* key) {
  const Json* value = find_key(record, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// Missing or non-integer values read as -1, which answer_page treats as out of range.
std::int64_t integer_of(const Json& record, const char* key) {
  const Json* value = find_key(record, key);
  return value != nullptr && value->is_number_integer() ? value->get<std::int64_t>() : -1;
}

// One thread reading one topic from its beginning and handing each JSON
// object to `handle`.
class Responder {
 public:
  // Members are built in declaration order, so reader_ and handle_ exist before the thread starts;
  // thread_ is declared last for that reason.
  Responder(const std::string& bootstrap, std::string_view topic,
            std::function<void(const Json&)> handle)
      : topic_(topic), reader_(options(bootstrap, topic)), handle_(std::move(handle)) {
    thread_ = std::thread([this] { run(); });
  }
  // Setting stopping_ first and then interrupting the reader wakes a blocked take_one, so join
  // does not wait for a record.
  ~Responder() {
    stopping_ = true;
    reader_.interrupt();
    thread_.join();
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

 private:
  static kafka::ReaderOptions options(const std::string& bootstrap, std::string_view topic) {
    kafka::ReaderOptions options;
    options.client.bootstrap_servers = bootstrap;
    options.topic = std::string(topic);
    // All responders share this group id.
    options.group_id = "local-platform";
    options.start_offset = 0;  // the topic is as new as the cluster
    options.fetch_wait = kFetchWait;
    return options;
  }

  void run() {
    while (!stopping_) {
      auto record = reader_.take_one(Clock::now() + kStopCheck);
      if (!record) continue;
      // A failed record or one that is not an object is logged and skipped; exceptions from the
      // handler are logged too, so one bad request never ends the thread.
      if (!record->ok() || !record->value.is_object()) {
        log_warning("Local Kafka: skipped a record of %s that is no JSON object", topic_);
        continue;
      }
      try {
        handle_(record->value);
      } catch (const std::exception& error) {
        log_warning("Local Kafka: %s: %s", topic_, error.what());
      }
    }
  }

  std::string topic_;
  kafka::KafkaPartitionReader reader_;
  std::function<void(const Json&)> handle_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

struct LocalKafka::Impl {
  explicit Impl(LocalPlatform& platform) : platform(platform), store(platform.root()) {}

  LocalPlatform& platform;
  LocalStore store;
  kafka::KafkaMockCluster cluster;
  std::unique_ptr<kafka::KafkaProducer> producer;
  // Counts every address made, across folders, so no two upload paths share a number.
  std::atomic<std::int64_t> addresses_made{0};
  std::mutex script_mutex;
  std::deque<AddressAnswer> script;
  // Last: they stop before anything they use goes away.
  std::vector<std::unique_ptr<Responder>> responders;

  // The page count is total / page_size rounded up: with 10 items and page_size 4 there are 3
  // pages, and page 2 returns indices 8 and 9. A negative page, a page past the end, a page_size
  // of 0 or less or an unknown dataset gives an empty slice, while total still reports the item
  // count (0 when nothing is stored).
  void answer_page(const Json& request) {
    const std::int64_t page = integer_of(request, "page_number");
    const std::int64_t page_size = integer_of(request, "page_size");
    auto items =
        store.read_items(text_of(request, "dataset_id"), text_of(request, "version"), false);
    const auto total = items ? static_cast<std::int64_t>(items->size()) : 0;
    Json slice = Json::array();
    if (items && page >= 0 && page_size > 0 && page < (total + page_size - 1) / page_size) {
      const std::int64_t end = std::min(total, (page + 1) * page_size);
      for (std::int64_t index = page * page_size; index < end; ++index) {
        slice.push_back((*items)[static_cast<std::size_t>(index)]);
      }
    }
    Json answer = Json::object();
    answer["augmentation_id"] = request.value("augmentation_id", Json());
    // Echoes the request's own page_number, not the checked value.
    answer["page"] = request.value("page_number", Json());
    answer["items"] = std::move(slice);
    answer["total"] = total;
    producer->send(std::string(kPageResponseTopic), answer, [](const kafka::Delivery&) {});
  }

  // Scripted answers are used one per address request, in order; once the script runs out every
  // request gets a normal answer.
  AddressAnswer next_scripted() {
    std::lock_guard lock(script_mutex);
    if (script.empty()) return AddressAnswer::normal;
    const AddressAnswer answer = script.front();
    script.pop_front();
    return answer;
  }

  // `lost` sends nothing; `foreign` first sends an extra address under another augmentation id and
  // then the real one.
  void answer_address(const Json& request) {
    const AddressAnswer how = next_scripted();
    if (how == AddressAnswer::lost) return;
    const Json augmentation_id = request.value("augmentation_id", Json());
    if (how == AddressAnswer::foreign) {
      send_address("foreign", "not-" + augmentation_id.dump());
    }
    send_address("augmented", augmentation_id);
  }

  void send_address(const std::string& folder, const Json& augmentation_id) {
    // Pre-increment, so the first upload path ends in 1.jpg.
    const std::int64_t n = ++addresses_made;
    Json answer = Json::object();
    answer["augmentation_id"] = augmentation_id;
    answer["uploadPath"] = platform.object_url(folder + "/" + std::to_string(n) + ".jpg");
    producer->send(std::string(kAddressResponseTopic), answer, [](const kafka::Delivery&) {});
  }

  void record_new_item(const Json& item) { store.append_record("published_items.jsonl", item); }
};

LocalKafka::LocalKafka(LocalPlatform& platform) : impl_(std::make_unique<Impl>(platform)) {
  Impl& impl = *impl_;
  // Every topic exists before the producer and the readers connect to the cluster.
  for (const auto topic :
       {kPageRequestTopic, kPageResponseTopic, kAddressRequestTopic, kAddressResponseTopic,
        kNewItemsTopic, kLiteItemsTopic, kLiteResultsTopic}) {
    impl.cluster.create_topic(std::string(topic));
  }
  const std::string& bootstrap = impl.cluster.bootstrap();
  kafka::ProducerOptions producer;
  producer.client.bootstrap_servers = bootstrap;
  producer.client_id = "local-platform";
  // The producer only writes the two response topics; the other topics are only read here or by
  // other clients.
  producer.topics = {std::string(kPageResponseTopic), std::string(kAddressResponseTopic)};
  impl.producer = std::make_unique<kafka::KafkaProducer>(producer);
  impl.responders.push_back(std::make_unique<Responder>(
      bootstrap, kPageRequestTopic, [&impl](const Json& request) { impl.answer_page(request); }));
  impl.responders.push_back(
      std::make_unique<Responder>(bootstrap, kAddressRequestTopic,
                                  [&impl](const Json& request) { impl.answer_address(request); }));
  impl.responders.push_back(std::make_unique<Responder>(
      bootstrap, kNewItemsTopic, [&impl](const Json& item) { impl.record_new_item(item); }));

  // Lets processes outside this one find the cluster's bootstrap address.
  std::ofstream(path_join({platform.root(), "kafka_bootstrap.txt"}), std::ios::trunc)
      << bootstrap << "\n";
  // Captures the bootstrap address by value, so the rewrite stays usable on its own.
  platform.add_action_rewrite([bootstrap](Json& action) { use_local_kafka(action, bootstrap); });
}

// Responders are stopped first, so no handler sends through the producer while it is flushed; the
// flush waits up to one second.
LocalKafka::~LocalKafka() {
  impl_->responders.clear();
  impl_->producer->flush(std::chrono::seconds(1));
}

const std::string& LocalKafka::bootstrap() const {
  return impl_->cluster.bootstrap();
}

kafka::KafkaMockCluster& LocalKafka::cluster() {
  return impl_->cluster;
}

// Replaces any answers still left from an earlier script.
void LocalKafka::script_address_answers(std::vector<AddressAnswer> answers) {
  std::lock_guard lock(impl_->script_mutex);
  impl_->script.assign(answers.begin(), answers.end());
}

// Only a jobParams.kafka_config.bootstrap_servers equal to the local Kafka name, as a string or as
// an element of a list, is replaced by `bootstrap`; any other shape or value is left as it is.
void use_local_kafka(Json& action, const std::string& bootstrap) {
  if (!action.is_object()) return;
  auto params = action.find("jobParams");
  if (params == action.end() || !params->is_object()) return;
  auto config = params->find("kafka_config");
  if (config == params->end() || !config->is_object()) return;
  auto servers = config->find("bootstrap_servers");
  if (servers == config->end()) return;
  const Json name = std::string(kLocalKafkaName);
  if (*servers == name) *servers = bootstrap;
  if (servers->is_array()) {
    for (auto& server : *servers) {
      if (server == name) server = bootstrap;
    }
  }
}

}  // namespace orvane_data_processing::platform
