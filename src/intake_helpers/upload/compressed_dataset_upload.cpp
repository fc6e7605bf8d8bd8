/*
 * Uploads a whole dataset archive in three steps. It asks get_batch_pre_signed_upload_urls for a
 * "compressed" address keyed by the archive's file name. It puts the file there with upload_file.
 * It returns the address cut at its query.
 */
#include "intake_helpers/upload/compressed_dataset_upload.hpp"

#include "core/errors.hpp"
#include "core/text_form.hpp"
#include "intake_helpers/upload/backend_answers.hpp"
#include "intake_helpers/upload/presigned_upload.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {

std::string upload_compressed_dataset(platform::RpcClient& rpc, const std::string& dataset_path,
                                      const std::string& bucket_alias,
                                      const std::string& account_number, const Json& project_id) {
  // Only the part after the last '/' names the archive; a path without a '/' is used whole as the
  // name.
  const std::size_t slash = dataset_path.rfind('/');
  const std::string file_name =
      slash == std::string::npos ? dataset_path : dataset_path.substr(slash + 1);
  const Json urls = get_batch_pre_signed_upload_urls({file_name}, rpc, "compressed", bucket_alias,
                                                     account_number, project_id);
  // A non-object answer is quoted in the error text so the backend's reply can be seen.
  if (!urls.is_object()) {
    throw BackendRequestFailed("no upload address for " + file_name + ": " + odp::to_text(urls));
  }
  const Json* url = odp::find_key(urls, file_name);
  if (url == nullptr || !url->is_string()) {
    throw BackendRequestFailed("no upload address for " + file_name);
  }
  const std::string& presigned_url = url->get_ref<const std::string&>();
  if (upload_file(dataset_path, presigned_url) != UploadResult::uploaded) {
    throw odp::IoError("upload of " + dataset_path + " failed");
  }
  // Cutting at the first '?' drops the signing query. An address without '?' gives npos, and
  // substr(0, npos) keeps it whole.
  return presigned_url.substr(0, presigned_url.find('?'));
}

}  // namespace orvane_data_processing::intake_helpers
