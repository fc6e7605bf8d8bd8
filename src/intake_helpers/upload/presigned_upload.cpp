/*
 * Two steps of a direct-to-storage upload. get_batch_pre_signed_upload_urls posts the cloud file
 * names to the backend and returns either its data or its message. upload_file streams one local
 * file to an address with HTTP PUT, retrying immediately. Connecting and stalling are each bounded
 * at 30 seconds, and error text goes through the redaction helpers before it is logged.
 */
#include "intake_helpers/upload/presigned_upload.hpp"

#include <chrono>
#include <filesystem>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "intake_helpers/upload/backend_answers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {
namespace {

odp::HttpOptions upload_options() {
  odp::HttpOptions options;
  // Each wait is bounded (reaching the store, every stall, the answer after
  // the body), never the transfer of a large archive as a whole.
  options.connect_timeout = std::chrono::seconds(30);
  options.stall_timeout = std::chrono::seconds(30);
  options.follow_redirects = true;
  return options;
}

bool is_error_status(long status) {
  // Only 4xx and 5xx count as errors; other non-2xx answers retry without an error being raised.
  return status >= 400 && status <= 599;
}

}  // namespace

Json get_batch_pre_signed_upload_urls(const std::vector<std::string>& cloud_file_paths,
                                      platform::RpcClient& rpc, const std::string& type,
                                      const std::string& bucket_alias,
                                      const std::string& account_number, const Json& project_id) {
  odp::log_debug("Getting presigned URLs for %d files", cloud_file_paths.size());
  Json payload = Json::object();
  payload["fileNames"] = cloud_file_paths;
  payload["type"] = type;
  // The private-bucket flag follows from a non-empty alias alone.
  payload["isPrivateBucket"] = !bucket_alias.empty();
  payload["bucketAlias"] = bucket_alias;
  payload["accountNumber"] = account_number;
  const Json response = rpc.post(
      "/v2/dataset/get_batch_pre_signed_upload_urls?projectId=" + encoded_id(project_id), payload);
  odp::log_debug("payload for getting the presigned urls: %s", odp::dump_json(payload));
  const Json* success = odp::find_key(response, "success");
  // success must be present and truthy; a successful answer without data then throws from
  // required_member.
  if (success != nullptr && is_truthy(*success)) return required_member(response, "data");
  // A refusal without a message still says what happened.
  const Json* message = odp::find_key(response, "message");
  // On refusal the caller receives text instead of the data; a missing or null message becomes "no
  // message".
  const Json text = message != nullptr && !message->is_null() ? *message : Json("no message");
  odp::log_error("Failed to get presigned URLs: %s", odp::to_text(text));
  return text;
}

UploadResult upload_file(const std::string& local_path, const std::string& presigned_url,
                         int max_attempts) {
  // An empty address fails at once, without any attempt.
  if (presigned_url.empty()) {
    odp::log_error("Missing presigned URL for %s", local_path);
    return UploadResult::failed;
  }
  const std::string shown_url = odp::redact_url(presigned_url);
  const odp::HttpOptions options = upload_options();
  // With max_attempts of zero or less the loop never runs and the result is inconclusive.
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    try {
      // The file is checked on every attempt, so a missing file uses up all attempts and then
      // fails.
      if (!std::filesystem::is_regular_file(local_path)) throw odp::FileNotFoundError(local_path);
      const odp::HttpResponse response = odp::http_put_file(presigned_url, local_path, {}, options);
      if (response.ok()) {
        odp::log_debug("Successfully uploaded %s to %s", local_path, shown_url);
        return UploadResult::uploaded;
      }
      odp::log_warning("Failed to upload %s (status: %d), attempt %d/%d", local_path,
                       response.status, attempt + 1, max_attempts);
      // Throwing routes error statuses through the catch below. With five attempts, 403 every time
      // gives four retry warnings and then failed, while a non-error, non-2xx answer every time
      // ends as inconclusive.
      if (is_error_status(response.status)) {
        throw odp::HttpError(response.status,
                             "HTTP " + std::to_string(response.status) + " from " + shown_url);
      }
    } catch (const std::exception& error) {
      // The error text is redacted before it reaches any log line.
      const std::string reason = odp::redact_urls_in_text(error.what());
      if (attempt == max_attempts - 1) {
        odp::log_error("Failed to upload %s after %d attempts. Error: %s", local_path, max_attempts,
                       reason);
        return UploadResult::failed;
      }
      odp::log_warning("Attempt %d/%d failed for %s. Retrying... Error: %s", attempt + 1,
                       max_attempts, local_path, reason);
    }
  }
  return UploadResult::inconclusive;
}

}  // namespace orvane_data_processing::intake_helpers
