#pragma once
// What every server processing pipeline of the import is built from: the
// seven values the import job hands a builder, and the builder's form.

#include <functional>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "platform/pipeline.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::platform::server {

using ServerPipeline = std::unique_ptr<Pipeline<Json>>;

// The seven builder arguments, in the order the builders take them.
struct ServerPipelineArgs {
  std::shared_ptr<RpcClient> rpc;
  std::string dataset_id;
  std::string target_version;
  std::string action_record_id;
  std::string destination_bucket_alias;
  std::string account_number;
  std::string project_id;
};

// A builder: the seven arguments by position; returns a pipeline not started.
using ServerPipelineBuilder = std::function<ServerPipeline(
    std::shared_ptr<RpcClient> rpc, const std::string& dataset_id,
    const std::string& target_version, const std::string& action_record_id,
    const std::string& destination_bucket_alias, const std::string& account_number,
    const std::string& project_id)>;

}  // namespace orvane_data_processing::platform::server
