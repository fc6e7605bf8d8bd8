#pragma once
// librdkafka's mock cluster in this process: brokers listening on loopback
// TCP that serve produce, fetch, offsets, metadata and groups to ordinary
// clients (kcat included). For the local platform and the tests; nothing of
// the service proper runs on it.
//
//   KafkaMockCluster cluster;
//   cluster.create_topic("answers");          // one partition
//   KafkaProducer producer({.client = {.bootstrap_servers = cluster.bootstrap()}});

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane_data_processing::kafka {

class KafkaMockCluster {
 public:
  // Brokers are numbered from 1. Throws KafkaError when it cannot start.
  explicit KafkaMockCluster(int brokers = 1);
  ~KafkaMockCluster();
  KafkaMockCluster(const KafkaMockCluster&) = delete;
  KafkaMockCluster& operator=(const KafkaMockCluster&) = delete;

  // "127.0.0.1:port[,...]", for bootstrap.servers.
  const std::string& bootstrap() const noexcept;

  // Topics made on first use by a client get several partitions; the
  // service reads partition 0 only, so its topics are made here first.
  void create_topic(const std::string& name, int partitions = 1);
  void create_topics(const std::vector<std::string>& names, int partitions = 1);

  // Down: connections are cut and refused until the broker is up again
  // (-1: every broker).
  void set_broker_down(std::int32_t broker_id = -1);
  void set_broker_up(std::int32_t broker_id = -1);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane_data_processing::kafka
