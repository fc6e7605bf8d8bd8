/*
 * Builds a Session from the environment. The backend URL comes from the argument, else from
 * kBackendUrlSetting; the token comes from kAccessTokenSetting. Both go into one shared RpcClient.
 */
#include "platform/session.hpp"

#include <cstdlib>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform {
namespace {

std::string setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

Session Session::from_settings(std::optional<std::string> backend_url) {
  // Emptiness is checked after value_or, so an explicit empty argument also raises ValueError.
  std::string base = backend_url.value_or(setting(kBackendUrlSetting));
  if (base.empty()) {
    throw ValueError(std::string("no backend URL: pass one or set ") + kBackendUrlSetting);
  }
  return Session{std::make_shared<RpcClient>(std::move(base), setting(kAccessTokenSetting))};
}

}  // namespace orvane_data_processing::platform
