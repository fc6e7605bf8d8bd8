#pragma once
// Settings of the streaming augmentation pipeline, read from the
// environment: where Kafka is, which storage hosts an upload address may
// name, and how long a run may go without publishing.

#include <chrono>
#include <string>

namespace orvane_data_processing::augment_stream {

inline constexpr const char* kKafkaBrokersSetting = "ORVANE_KAFKA_BROKERS";
inline constexpr const char* kS3DomainSetting = "ORVANE_S3_DOMAIN";
inline constexpr const char* kGcsHostSetting = "ORVANE_GCS_HOST";
inline constexpr const char* kStallSecondsSetting = "ORVANE_AUGMENT_STALL_SECONDS";

inline constexpr const char* kDefaultKafkaHost = "localhost";
inline constexpr int kDefaultKafkaPort = 9092;
inline constexpr const char* kDefaultS3Domain = "amazonaws.com";
inline constexpr const char* kDefaultGcsHost = "storage.googleapis.com";
inline constexpr std::chrono::seconds kDefaultStallTimeout{600};

// The deployment's Kafka broker, "host:port": ORVANE_KAFKA_BROKERS ("host"
// or "host:port", port 9092 unless it names one), else localhost:9092. An
// unusable setting logs "Error retrieving Kafka broker details: <why>" and
// throws ValueError.
std::string get_kafka_brokers();

// The storage endpoints an upload address may point at: its host must be
// one of them or end with "." and one of them.
struct StorageDomains {
  std::string s3 = kDefaultS3Domain;  // Amazon S3 (path-style addresses)
  std::string gcs = kDefaultGcsHost;  // Google Cloud Storage

  // ORVANE_S3_DOMAIN and ORVANE_GCS_HOST where set.
  static StorageDomains from_environment();
};

// ORVANE_AUGMENT_STALL_SECONDS (a positive whole number), else 600 s.
// ValueError for any other text.
std::chrono::seconds stall_timeout_from_environment();

}  // namespace orvane_data_processing::augment_stream
