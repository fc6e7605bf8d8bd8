#pragma once
// Keys the fixed augmentation stages add to item records for their own use.
// None of them reaches the backend: the stage that consumes a key erases it,
// and the job erases them all before the insertion.

namespace orvane_data_processing::augment_job {

// Absolute path of the downloaded source picture (download -> augment).
inline constexpr const char* kSourceFileKey = "_augment_source_file";
// ImageBoard handle of the augmented picture (augment -> save).
inline constexpr const char* kPictureKey = "_augment_picture";
// Pre-signed upload address of the new object (addresses -> upload).
inline constexpr const char* kUploadUrlKey = "_augment_upload_url";

inline constexpr const char* kWorkingKeys[] = {kSourceFileKey, kPictureKey, kUploadUrlKey};

}  // namespace orvane_data_processing::augment_job
