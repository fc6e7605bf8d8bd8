// The "yolo" import pipeline. Its importer is not built yet: replace the
// body with build_import_pipeline and the importer's plan (see unlabeled.cpp
// and docs/architecture.md).

#include "platform/server/builders.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {

ODP_SERVER_PIPELINE_BUILDER(get_yolo_server_processing_pipeline) {
  importer_not_available("yolo");
}

}  // namespace orvane_data_processing::platform::server
