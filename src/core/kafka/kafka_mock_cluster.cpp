#include "core/kafka/kafka_mock_cluster.hpp"

// rdkafka_mock.h uses the types of rdkafka.h without including it.
#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>

#include <future>

#include "core/kafka/kafka_handle.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::kafka {
namespace {

struct ClusterDeleter {
  void operator()(rd_kafka_mock_cluster_t* cluster) const noexcept {
    rd_kafka_mock_cluster_destroy(cluster);
  }
};

// Runs one request to the cluster's thread and checks its outcome. A thread
// that has made a request before sometimes has its next one picked up only
// at the cluster thread's one-second tick; a fresh thread each time does
// not (seen with librdkafka 2.0.2).
template <typename Request>
void request(Request&& call, const std::string& context) {
  const rd_kafka_resp_err_t error =
      std::async(std::launch::async, std::forward<Request>(call)).get();
  if (error != RD_KAFKA_RESP_ERR_NO_ERROR) throw detail::error_of(error, context);
}

}  // namespace

struct KafkaMockCluster::Impl {
  // The cluster runs on this client's threads: it must outlive the cluster
  // (members are destroyed in reverse order).
  detail::Handle owner;
  std::unique_ptr<rd_kafka_mock_cluster_t, ClusterDeleter> cluster;
  std::string bootstrap;
};

KafkaMockCluster::KafkaMockCluster(int brokers) : impl_(std::make_unique<Impl>()) {
  // A throwaway client whose only use is to host the cluster; it never
  // connects anywhere.
  detail::Conf conf(rd_kafka_conf_new());
  rd_kafka_conf_set_log_cb(conf.get(), [](const rd_kafka_t*, int, const char*, const char*) {});
  impl_->owner = detail::make_handle(RD_KAFKA_PRODUCER, std::move(conf), "mock cluster host");
  impl_->cluster.reset(rd_kafka_mock_cluster_new(impl_->owner.get(), brokers));
  if (!impl_->cluster) throw KafkaError(0, "cannot start the Kafka mock cluster");
  impl_->bootstrap = rd_kafka_mock_cluster_bootstraps(impl_->cluster.get());
}

KafkaMockCluster::~KafkaMockCluster() = default;

const std::string& KafkaMockCluster::bootstrap() const noexcept {
  return impl_->bootstrap;
}

void KafkaMockCluster::create_topic(const std::string& name, int partitions) {
  rd_kafka_mock_cluster_t* cluster = impl_->cluster.get();
  request([&] { return rd_kafka_mock_topic_create(cluster, name.c_str(), partitions, 1); },
          "cannot create topic " + name);
}

void KafkaMockCluster::create_topics(const std::vector<std::string>& names, int partitions) {
  for (const auto& name : names) create_topic(name, partitions);
}

void KafkaMockCluster::set_broker_down(std::int32_t broker_id) {
  rd_kafka_mock_cluster_t* cluster = impl_->cluster.get();
  request([&] { return rd_kafka_mock_broker_set_down(cluster, broker_id); },
          "cannot stop the broker");
}

void KafkaMockCluster::set_broker_up(std::int32_t broker_id) {
  rd_kafka_mock_cluster_t* cluster = impl_->cluster.get();
  request([&] { return rd_kafka_mock_broker_set_up(cluster, broker_id); },
          "cannot start the broker");
}

}  // namespace orvane_data_processing::kafka
