#pragma once
// Upload preparation of a local dataset: layout fix-ups (DAVIS restructuring,
// DAVIS and MOT renaming, frame extraction), cloud paths, pre-signed upload,
// archives, and the backend calls that register partitions, blank video items
// and the end of an upload.

#include "intake_helpers/upload/annotation_archive.hpp"
#include "intake_helpers/upload/backend_answers.hpp"
#include "intake_helpers/upload/cloud_paths.hpp"
#include "intake_helpers/upload/compressed_dataset_upload.hpp"
#include "intake_helpers/upload/davis_restructure.hpp"
#include "intake_helpers/upload/file_renaming.hpp"
#include "intake_helpers/upload/frame_extraction.hpp"
#include "intake_helpers/upload/partition_registration.hpp"
#include "intake_helpers/upload/presigned_upload.hpp"
#include "intake_helpers/upload/relative_paths.hpp"
#include "intake_helpers/upload/video_items.hpp"
