#pragma once
// What every importer of the service shares (library format_readers_common):
//
//   annotation_text.hpp   reading annotation files: strict UTF-8, a leading
//                         byte-order mark skipped, universal newlines,
//                         white-space fields
//   value_conversions.hpp numbers taken "as a float" / "as an integer" from
//                         file values, range-checked
//   coco_id_key.hpp       the id key of COCO-style files (1, 1.0 and true
//                         are one id)
//   box_geometry.hpp      calculate_bbox_properties and the box number type
//   importer_records.hpp  AnnotationRecord, ClasswiseSplitCounts, the
//                         processed-item entry
//   details_index.hpp     ordered details map with a hash index
//   details_merge.hpp     the second stage: details merged into items
//   video_identifier.hpp  the video name from a frame's location (its folder)
//   simdjson_values.hpp   JSON files through simdjson (include it only from
//                         .cpp files that parse JSON)
//   ndjson.hpp            NDJSON exports cut into objects in one linear pass
//                         (ndjson_entries.hpp: the same as simdjson elements)
//   labelbox_export.hpp   the Labelbox importers' first-stage course, merge
//                         and local-file step; labelbox_download.hpp their
//                         image and dataset downloads
//   video_item.hpp        the import-side video item: its nested records and
//                         the keys the video importers write
//   video_probe.hpp       probe_video: a video's size, rate, length and first
//                         frame
//
// Importers report a bad line or file with their own log lines and go on;
// these pieces only throw, with texts fit for those lines.

#include "format_readers/common/annotation_text.hpp"
#include "format_readers/common/box_geometry.hpp"
#include "format_readers/common/coco_id_key.hpp"
#include "format_readers/common/details_index.hpp"
#include "format_readers/common/details_merge.hpp"
#include "format_readers/common/importer_records.hpp"
#include "format_readers/common/value_conversions.hpp"
#include "format_readers/common/video_identifier.hpp"
#include "format_readers/common/video_item.hpp"
#include "format_readers/common/video_probe.hpp"
