#include "augment_stream/object_key.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;
using odp::augment_stream::get_object_key_from_url;
using odp::augment_stream::host_is_under;
using odp::augment_stream::StorageDomains;

namespace {

std::string failure_of(const std::string& url) {
  try {
    get_object_key_from_url(url);
  } catch (const odp::ValueError& error) {
    return error.what();
  }
  return "no failure";
}

}  // namespace

TEST(ObjectKey, KeysOfTheTwoStorageForms) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://s3.amazonaws.com/my-bucket/augmented/a.jpg", "augmented/a.jpg"},
      {"https://my-bucket.s3.us-east-1.amazonaws.com//my-bucket/augmented/a.jpg/",
       "augmented/a.jpg"},
      {"https://s3.amazonaws.com/my-bucket/augmented//a.jpg", "augmented//a.jpg"},
      {"https://user:secret@S3.AmazonAWS.com:443/b/k/x.jpg;v=1#top", "k/x.jpg"},
      {"https://storage.googleapis.com/my-bucket/augmented/a.jpg", "my-bucket/augmented/a.jpg"},
      {"https://storage.googleapis.com/", ""},
      {"https://storage.googleapis.com///", ""},
      {"https://storage.googleapis.com", ""},
      // Both names in the host: the S3 form wins.
      {"https://storage.googleapis.com.s3.amazonaws.com/b/k/a.jpg", "k/a.jpg"},
  };
  for (const auto& [url, key] : cases) EXPECT_EQ(get_object_key_from_url(url), key) << url;
}

TEST(ObjectKey, OtherAddressesAreRefusedWithoutTheirSecrets) {
  EXPECT_EQ(failure_of("https://s3.amazonaws.com/my-bucket/a.jpg"), "Invalid AWS URL format");
  EXPECT_EQ(failure_of("https://s3.amazonaws.com"), "Invalid AWS URL format");
  const std::pair<std::string, std::string> refused[] = {
      {"https://example.com/b/k/a.jpg", "https://example.com/b/k/a.jpg"},
      // Look-alikes: the storage name is in the host, but the host is not under it.
      {"https://s3.amazonaws.com.evil.example/b/k/a.jpg",
       "https://s3.amazonaws.com.evil.example/b/k/a.jpg"},
      {"https://evilamazonaws.com/b/k/a.jpg", "https://evilamazonaws.com/b/k/a.jpg"},
      {"https://evil.example/storage.googleapis.com/b/a.jpg",
       "https://evil.example/storage.googleapis.com/b/a.jpg"},
      {"https://user:pw@evil.example/b/k/a.jpg?X-Signature=abc", "https://evil.example/b/k/a.jpg"},
      {"s3.amazonaws.com/b/k/a.jpg", "s3.amazonaws.com/b/k/a.jpg"},
  };
  for (const auto& [url, shown] : refused) {
    EXPECT_EQ(failure_of(url), "Unsupported URL format: " + shown) << url;
  }
}

TEST(ObjectKey, StorageDomainsAreSettings) {
  const StorageDomains local{"127.0.0.1", "gcs.local"};
  EXPECT_EQ(get_object_key_from_url("http://127.0.0.1:8080/objects/augmented/1.jpg", local),
            "augmented/1.jpg");
  EXPECT_EQ(get_object_key_from_url("http://bucket.gcs.local/augmented/1.jpg", local),
            "augmented/1.jpg");
  EXPECT_THROW(get_object_key_from_url("https://s3.amazonaws.com/b/k/a.jpg", local),
               odp::ValueError);
  EXPECT_TRUE(host_is_under("a.b.example", "b.example"));
  EXPECT_FALSE(host_is_under("ab.example", "b.example"));
  EXPECT_FALSE(host_is_under("example", ""));
}
