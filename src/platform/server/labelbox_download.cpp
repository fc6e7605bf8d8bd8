#include "platform/server/dataset_files.hpp"
#include "platform/server/server_pipeline.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {

std::string download_labelbox_dataset(const std::string&, RpcClient&, const std::string&,
                                      const std::string&) {
  importer_not_available("labelbox");
}

}  // namespace orvane_data_processing::platform::server
