#pragma once
// An object store stand-in whose PUT /store/<status>/<name> answers <status>
// with the body "answer <status>" and keeps the last body it was sent.

#include <httplib.h>

#include <mutex>
#include <string>

#include "core/http_server.hpp"

namespace orvane_data_processing::testing {

class UploadStandIn {
 public:
  UploadStandIn() {
    server_.route("PUT", R"(/store/(\d+)/.*)",
                  [this](const httplib::Request& request, httplib::Response& response) {
                    const int status = std::stoi(request.matches[1].str());
                    {
                      std::lock_guard lock(mutex_);
                      last_body_ = request.body;
                    }
                    response.status = status;
                    if (status != 204) {
                      response.set_content("answer " + std::to_string(status), "text/plain");
                    }
                  });
    port_ = server_.bind();
    server_.start("UploadStandIn");
  }

  std::string url(int status, const std::string& name = "out.jpg") const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/store/" + std::to_string(status) + "/" +
           name + "?X-Signature=secret";
  }

  std::string last_body() const {
    std::lock_guard lock(mutex_);
    return last_body_;
  }

 private:
  mutable std::mutex mutex_;
  std::string last_body_;
  int port_ = 0;
  // Declared last so it stops (and joins its handlers) before the body they
  // write is destroyed.
  HttpServer server_;
};

}  // namespace orvane_data_processing::testing
