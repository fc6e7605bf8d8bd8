#pragma once
// The Kafka clients of the service over librdkafka, one class per handle:
// KafkaProducer (JSON values, delivery reports as futures or callbacks),
// KafkaPartitionReader (one partition from an explicit offset, never
// committing) and KafkaGroupConsumer (topics shared out by a consumer group,
// committing). Every failure is a KafkaError carrying librdkafka's text.

#include "core/kafka/kafka_group_consumer.hpp"
#include "core/kafka/kafka_partition_reader.hpp"
#include "core/kafka/kafka_producer.hpp"
#include "core/kafka/kafka_settings.hpp"
