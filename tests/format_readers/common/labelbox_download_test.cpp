// Fetching the images of a Labelbox export into a local dataset folder.

#include "format_readers/common/labelbox_download.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "format_readers/common/labelbox_export.hpp"
#include "support/log_capture.hpp"
#include "support/raw_http_server.hpp"
#include "support/temp_dir.hpp"

namespace fr = orvane_data_processing::format_readers;
namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::RawConnection;

namespace {

// "labelbox image bytes " 20 times, gzip-compressed.
constexpr std::string_view kGzipBody(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x49\x4c\x4a\xcd\x49\xca\xaf\x50\xc8\xcc\x4d"
    "\x4c\x4f\x55\x48\xaa\x2c\x49\x2d\x56\xc8\x19\x15\x1c\x4c\x82\x00\x75\xcf\xcc\xb9\xa4\x01"
    "\x00\x00",
    46);

// Exercises the Labelbox image download against ImageStore, a local HTTP server that picks its
// reply by request path and records every path it serves. download_labelbox_export_images reads an
// NDJSON export and takes each entry's data_row.row_data URL and external_id. It writes each image
// under that name in the images folder and skips names already there. It refuses names that would
// leave the folder, logs one error line per failure plus a warning summary, and returns counts.
// download_labelbox_export_dataset also copies the export into an annotations folder.
// add_labelbox_local_file_paths fills in local_file_path for incomplete items, fetching missing
// images and throwing on failure.
std::string plain_body() {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "labelbox image bytes ";
  return text;
}

// Builds a raw HTTP/1.1 reply with Connection: close and a Content-Length equal to the body size.
// Each extra header must end in CRLF, because one more CRLF closes the header block.
std::string answer(std::string_view status, std::string_view headers, std::string_view body) {
  return "HTTP/1.1 " + std::string(status) +
         "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(headers) + "\r\n" + std::string(body);
}

// An image store whose answers are chosen by path; it records every path
// asked for.
class ImageStore {
 public:
  // The handler captures this. server_ is declared after mutex_ and requested_, so it is built
  // only once both exist.
  ImageStore()
      : server_([this](RawConnection& connection) {
          const std::string target = connection.target();
          {
            std::lock_guard lock(mutex_);
            requested_.push_back(target);
          }
          // Only the exact path with its query string succeeds; without the query, a request would
          // fall through to the 500 reply.
          if (target == "/ok.jpg?sig=secret") {
            connection.send(answer("200 OK", "", "JPEGDATA"));
          } else if (target == "/gone.jpg") {
            connection.send(answer("404 Not Found", "", "nope"));
          } else if (target == "/empty") {
            // 204 carries no body and no Content-Length, so the test expects an empty file on
            // disk.
            connection.send("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
          } else if (target == "/gz") {
            // Gzip bytes are sent with Content-Encoding set, and the test expects the decoded text
            // on disk.
            connection.send(answer("200 OK", "Content-Encoding: gzip\r\n", kGzipBody));
          } else if (target == "/stall") {
            // Promises 100 bytes, sends 10 and then holds the connection open, so only the stall
            // rule can end the transfer.
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
            while (connection.pause(100ms)) {
            }
          } else if (target == "/broken") {
            // Promises 100 bytes but sends 10 and returns, so the body ends short.
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
          } else {
            // Any other path, such as /never, gets 500, so an unwanted request fails where the
            // test can see it.
            connection.send(answer("500 Internal Server Error", "", "unexpected"));
          }
          return false;
        }) {}

  std::string url(std::string_view path) const { return server_.url(path); }
  // Returns a copy taken under the lock, so the caller can sort it while the server keeps serving.
  std::vector<std::string> requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> requested_;
  odp::testing::RawHttpServer server_;
};

// Wraps one data_row as a single NDJSON line.
std::string entry(const Json& data_row) {
  return Json{{"data_row", data_row}}.dump() + "\n";
}

// workers sets how many downloads run at once. The http settings make a transfer that stays under
// 10,000 bytes per second for one second fail.
fr::LabelboxDownloadOptions quick_options(std::size_t workers) {
  fr::LabelboxDownloadOptions options;
  options.workers = workers;
  // libcurl averages the speed over its last seconds: a rule of 10 kB/s
  // sees the stall at once.
  options.http.stall_timeout = 1s;
  options.http.min_bytes_per_second = 10'000;
  return options;
}

// One expectation per export entry, used both to build the export and to check the folder and the
// log afterwards.
struct DownloadRow {
  const char* external_id;
  const char* path;                 // on the store; "" for no request
  std::optional<std::string> file;  // the image afterwards; nullopt: none
  const char* log;                  // an error line naming the entry; "" for none
};

TEST(LabelboxDownload, EachEntryEndsInAnImageOrOneErrorLine) {
  ImageStore store;
  // Of the nine rows, six ask the store and present.jpg is already on disk. The two names with a
  // relative or nested part are refused before any request.
  const DownloadRow rows[] = {
      {"ok.jpg", "/ok.jpg?sig=secret", "JPEGDATA", ""},
      {"gone.jpg", "/gone.jpg", std::nullopt, "Failed to download gone.jpg: "},
      {"empty.jpg", "/empty", "", ""},
      {"gz.txt", "/gz", plain_body(), ""},
      {"stall.jpg", "/stall", std::nullopt, "Failed to download stall.jpg: "},
      {"broken.jpg", "/broken", std::nullopt, "Failed to download broken.jpg: "},
      {"present.jpg", "", "already here", ""},
      {"../escape.jpg", "", std::nullopt,
       "Error processing entry: unsafe path component: '../escape.jpg'"},
      {"sub/inner.jpg", "", std::nullopt,
       "Error processing entry: unsafe path component: 'sub/inner.jpg'"},
  };
  odp::testing::TempDir dir;
  std::string export_text;
  for (const DownloadRow& row : rows) {
    // Rows that must not reach the store still get a URL, pointing at /never, so a stray request
    // would show up in requested().
    const std::string path = *row.path != '\0' ? row.path : "/never";
    export_text += entry(Json{{"row_data", store.url(path)}, {"external_id", row.external_id}});
  }
  // Entries without what a download needs are passed over without a line.
  export_text += R"({"media_attributes": {}})"
                 "\n";
  export_text += entry(Json{{"row_data", ""}, {"external_id", "no-url.jpg"}});
  export_text += entry(Json{{"row_data", store.url("/never")}, {"external_id", nullptr}});
  // A null data_row is not passed over silently; it is the third "Error processing entry" line
  // counted below.
  export_text += R"({"data_row": null})"
                 "\n";
  const std::string export_path = dir.file("export.ndjson");
  odp::testing::write_file(export_path, export_text);
  const std::string images = dir.file("dataset/images");
  // present.jpg exists before the run, so it must keep its content and never be requested.
  odp::testing::write_file(images + "/present.jpg", "already here");

  LogCapture logs;
  // Ten workers download concurrently, so the test checks only log counts, not log order.
  const fr::LabelboxDownloadSummary summary =
      fr::download_labelbox_export_images(images, export_path, quick_options(10));

  for (const DownloadRow& row : rows) {
    SCOPED_TRACE(row.external_id);
    const std::string target = images + "/" + row.external_id;
    if (row.file) {
      EXPECT_EQ(odp::testing::read_file(target), *row.file);
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
    if (*row.log != '\0') {
      EXPECT_EQ(logs.count(spdlog::level::err, row.log), 1u);
    }
  }
  // Six errors in all: three failed downloads (gone, stall, broken) and three entry errors (two
  // refused names and the null data_row).
  EXPECT_EQ(logs.count(spdlog::level::err, "Error processing entry: "), 3u);  // data_row null too
  EXPECT_EQ(logs.messages(spdlog::level::err).size(), 6u) << testing::PrintToString(logs.lines());
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "Downloaded ok.jpg successfully."));
  // The query string of the signed URL must appear in no log line, not even in the debug line of
  // the successful download.
  EXPECT_FALSE(logs.contains("secret"));
  EXPECT_EQ(logs.messages(spdlog::level::warn),
            std::vector<std::string>{"Downloaded 4 of 13 images (6 failed)"});
  // 13 entries are the nine rows plus four extra lines. Four images are present: ok, empty, gz and
  // present. Six failed, matching the six error lines.
  EXPECT_EQ(summary.entries, 13u);
  EXPECT_EQ(summary.present, 4u);
  EXPECT_EQ(summary.failed, 6u);

  // Nothing asked for twice, present or refused images never, and no
  // partial or temporary file left.
  std::vector<std::string> requested = store.requested();
  // Sorting removes the effect of worker order. Each path appears once, so no image was fetched
  // twice.
  std::sort(requested.begin(), requested.end());
  EXPECT_EQ(requested, (std::vector<std::string>{"/broken", "/empty", "/gone.jpg", "/gz",
                                                 "/ok.jpg?sig=secret", "/stall"}));
  std::vector<std::string> files;
  for (const auto& file : fs::directory_iterator(images)) {
    files.push_back(file.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"empty.jpg", "gz.txt", "ok.jpg", "present.jpg"}));

  // A second run finds every image it could fetch and asks only for the rest.
  const fr::LabelboxDownloadSummary again =
      fr::download_labelbox_export_images(images, export_path, quick_options(1));
  EXPECT_EQ(again.present, 4u);
  // With one worker, the second run finds the four images and requests only the three that failed
  // before.
  EXPECT_EQ(store.requested().size(), requested.size() + 3);
}

TEST(LabelboxDownload, AnExportWithoutEntriesOnlyMakesTheFolder) {
  odp::testing::TempDir dir;
  // A line that is not JSON gives no entries, yet the nested output folder is still made.
  odp::testing::write_file(dir.file("export.ndjson"), "{not json}\n");
  const fr::LabelboxDownloadSummary summary = fr::download_labelbox_export_images(
      dir.file("a/b/images"), dir.file("export.ndjson"), quick_options(10));
  EXPECT_TRUE(fs::is_directory(dir.file("a/b/images")));
  EXPECT_EQ(summary.entries, 0u);
  // A missing export fails after the folder was made.
  EXPECT_THROW(fr::download_labelbox_export_images(dir.file("c/images"), dir.file("missing"),
                                                   quick_options(10)),
               odp::FileNotFoundError);
  EXPECT_TRUE(fs::is_directory(dir.file("c/images")));
}

TEST(LabelboxDownload, TheDatasetFolderHoldsTheExportCopyAndTheImages) {
  ImageStore store;
  odp::testing::TempDir dir;
  // The export name holds a space, which must survive into the name of the copy.
  const std::string export_path = dir.file("exports/project export.ndjson");
  odp::testing::write_file(export_path, entry(Json{{"row_data", store.url("/ok.jpg?sig=secret")},
                                                   {"external_id", "a.jpg"}}));
  // Owner-only permissions and a time 48 hours back let the test check that the copy keeps both.
  fs::permissions(export_path, fs::perms::owner_read | fs::perms::owner_write);
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(export_path, old_time);

  const std::string dataset = dir.file("ds1");
  // Makes images and annotations under the dataset folder, copies the export into annotations and
  // downloads into images.
  fr::download_labelbox_export_dataset(dataset, export_path, quick_options(10));
  const std::string copy = dataset + "/annotations/project export.ndjson";
  EXPECT_EQ(odp::testing::read_file(copy), odp::testing::read_file(export_path));
  EXPECT_EQ(fs::last_write_time(copy), old_time);
  EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(odp::testing::read_file(dataset + "/images/a.jpg"), "JPEGDATA");

  // Again: the copy is replaced, the image not fetched again.
  fr::download_labelbox_export_dataset(dataset, export_path, quick_options(10));
  // One request over both runs: the second run found a.jpg in place.
  EXPECT_EQ(store.requested().size(), 1u);
  // A copy onto itself fails, after both folders exist.
  EXPECT_THROW(fr::download_labelbox_export_dataset(dataset, copy, quick_options(10)),
               fs::filesystem_error);
  // A missing export fails here with filesystem_error. download_labelbox_export_images gives
  // FileNotFoundError for the same case.
  EXPECT_THROW(fr::download_labelbox_export_dataset(dir.file("ds2"), dir.file("missing.ndjson"),
                                                    quick_options(10)),
               fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory(dir.file("ds2/images")));
  EXPECT_TRUE(fs::is_directory(dir.file("ds2/annotations")));
}

TEST(LabelboxLocalFiles, IncompleteEntriesGetTheirLocalImage) {
  ImageStore store;
  odp::testing::TempDir dir;
  const std::string base = dir.file("ds");
  odp::testing::write_file(base + "/images/present.jpg", "here");
  // Builds a sample_details item; a null filename leaves the key out.
  const auto item = [](const Json& filename, const std::string& url) {
    Json item = {{"_id", "i"}, {"image_url", url}};
    if (!filename.is_null()) item["filename"] = filename;
    return item;
  };
  // Entry 0 is complete, and entry 1 is incomplete but its image is present. Entries 2 and 3 have
  // no is_complete or a null one, and both use ok.jpg.
  Json entries = Json::array({
      Json{{"sample_details", item("complete.jpg", "")}, {"is_complete", true}},
      Json{{"sample_details", item("present.jpg", "")}, {"is_complete", false}},
      Json{{"sample_details", item("ok.jpg", store.url("/ok.jpg?sig=secret"))}},
      Json{{"sample_details", item("ok.jpg", store.url("/ok.jpg?sig=secret"))},
           {"is_complete", nullptr}},
  });
  LogCapture logs;
  const Json result = fr::add_labelbox_local_file_paths(entries, base);
  ASSERT_EQ(result.size(), 4u);
  // An entry marked complete gets no local_file_path key at all.
  EXPECT_FALSE(result[0]["sample_details"].contains("local_file_path"));
  EXPECT_EQ(result[1]["sample_details"]["local_file_path"], base + "/images/present.jpg");
  EXPECT_EQ(result[2]["sample_details"]["local_file_path"], base + "/images/ok.jpg");
  EXPECT_EQ(result[3]["sample_details"]["local_file_path"], base + "/images/ok.jpg");
  EXPECT_EQ(odp::testing::read_file(base + "/images/ok.jpg"), "JPEGDATA");
  // The second entry of one image finds it present.
  EXPECT_EQ(store.requested().size(), 1u);
  // Only the missing image warns. The present image and the second ok.jpg entry log nothing.
  EXPECT_EQ(
      logs.messages(spdlog::level::warn),
      std::vector<std::string>{"Image not found, will download it: " + base + "/images/ok.jpg"});

  // A file name that would leave the folder is refused before any request.
  const Json escaping =
      Json::array({Json{{"sample_details", item("../x.jpg", store.url("/ok.jpg?sig=secret"))}}});
  EXPECT_THROW(fr::add_labelbox_local_file_paths(escaping, base), odp::ValueError);
  EXPECT_EQ(store.requested().size(), 1u);
  // A missing image that cannot be fetched ends the call.
  const Json gone =
      Json::array({Json{{"sample_details", item("gone.jpg", store.url("/gone.jpg"))}}});
  EXPECT_THROW(fr::add_labelbox_local_file_paths(gone, base), odp::HttpError);
  // The failed download leaves no file at the image path.
  EXPECT_FALSE(fs::exists(base + "/images/gone.jpg"));
}

}  // namespace
