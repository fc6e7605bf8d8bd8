#pragma once
// The platform session a job is built from: it carries the backend client.

#include <memory>
#include <optional>
#include <string>

#include "platform/rpc_client.hpp"

namespace orvane_data_processing::platform {

inline constexpr const char* kBackendUrlSetting = "ORVANE_BACKEND_URL";
inline constexpr const char* kAccessTokenSetting = "ORVANE_ACCESS_TOKEN";

struct Session {
  std::shared_ptr<RpcClient> rpc;

  // Base URL from the argument, else from ORVANE_BACKEND_URL (ValueError when
  // neither is set); the token from ORVANE_ACCESS_TOKEN (may be unset).
  static Session from_settings(std::optional<std::string> backend_url = std::nullopt);
};

}  // namespace orvane_data_processing::platform
