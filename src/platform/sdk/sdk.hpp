#pragma once
// The platform SDK objects the user's side of an import works with: the
// size query of a dataset URL and the dataset object registration returns.

#include <string>

#include "core/json.hpp"
#include "platform/session.hpp"

namespace orvane_data_processing::platform::sdk {

// The answer of the URL size query: the size in MB (a number, as the
// backend gave it), whether the query failed, and the backend's message.
struct DatasetSizeAnswer {
  Json size_mb = 0;
  bool error = false;
  std::string message;
};

// GET "/v2/dataset/url-size?url=<url>&projectId=<id>" (values percent-encoded)
// -> data {"sizeMB": n}. A refusal, or an answer without a size, comes back
// as an error with the backend's message; transport failures are raised.
DatasetSizeAnswer get_dataset_size_in_mb_from_url(const Session& session,
                                                  const std::string& source_url,
                                                  const std::string& project_id);

// A dataset of the platform, known by its id.
class Dataset {
 public:
  Dataset(Session session, std::string dataset_id);

  const std::string& dataset_id() const noexcept { return dataset_id_; }

  // The dataset record: GET "/v2/dataset/" + id; ValueError when refused.
  Json details() const;
  // The record's `importActionId`: the import action created for the dataset
  // ("" when the backend names none).
  std::string import_action_id() const;

 private:
  Session session_;
  std::string dataset_id_;
};

}  // namespace orvane_data_processing::platform::sdk
