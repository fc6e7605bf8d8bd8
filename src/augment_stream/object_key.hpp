#pragma once
// The object key of a pre-signed upload address, which becomes the new
// item's "fileLocation". Only addresses of the two storage endpoints are
// understood, and the host must be one of them (or a name under one), so an
// address handed over Kafka cannot send an image to another host.

#include <string>
#include <string_view>

#include "augment_stream/stream_settings.hpp"

namespace orvane_data_processing::augment_stream {

// `source_url` without its query. The host (user information and port
// aside, compared without regard to case) decides the form:
//   S3 (host under domains.s3): the path without leading and trailing "/",
//     split at every "/" (empty segments count); at least three segments or
//     ValueError "Invalid AWS URL format"; the key is every segment after
//     the bucket, joined with "/": /bucket/augmented/a.jpg -> augmented/a.jpg.
//   GCS (host under domains.gcs): the whole path without leading and
//     trailing "/", the bucket kept: bucket/augmented/a.jpg.
// Any other address: ValueError "Unsupported URL format: " + the address
// (its query and user information left out).
std::string get_object_key_from_url(std::string_view source_url,
                                    const StorageDomains& domains = StorageDomains{});

// Whether `host` is `domain` or a name under it ("x.domain").
bool host_is_under(std::string_view host, std::string_view domain);

}  // namespace orvane_data_processing::augment_stream
