#pragma once
// The client side of an import: the partitions of a local dataset, and the
// upload handlers that put its files in object storage and register them
// with the backend, partition by partition:
//
//   partition 0 (annotations): packed into "annotations.zip", uploaded, its
//     address recorded (POST /v2/dataset/update_annotation_path/<id>);
//   sample partitions: each file uploaded to a pre-signed address, then the
//     partition's items registered (POST /v2/dataset/partition/files); video
//     partitions first get one blank item per video.
//
// Registration runs them on a staging copy of the user's folder, the import
// job on what it downloaded into its own folder.

#include "platform/client/partition_status.hpp"
#include "platform/client/upload_batches.hpp"
#include "platform/client/upload_handlers.hpp"
