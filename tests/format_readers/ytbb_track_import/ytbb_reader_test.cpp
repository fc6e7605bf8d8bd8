// The YouTube-BoundingBoxes tables read into videos, and their merge into
// video items with sizes measured from image headers.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/http_server.hpp"
#include "format_readers/ytbb_track_import/ytbb_track_import.hpp"
#include "platform/server/sample_properties.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace ytbb = odp::format_readers::ytbb_track_import;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::TempDir;

namespace {

// Every table starts with these columns, and the tests' rows follow this order, with the corners
// as xmin, xmax, ymin, ymax.
constexpr const char* kHeader =
    "youtube_id,timestamp_ms,class_id,class_name,object_id,object_presence,xmin,xmax,ymin,ymax\n";

// The split word is sought in the file name alone, in any case. It must start the name or follow
// an underscore, as attest and contest show, but may run on, as test2017, trainval and validation
// show.
TEST(SplitFromFileName, Table) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"boxes_validation.csv", "val"}, {"Detection_TRAIN.csv", "train"},
      {"contest_train.csv", "train"},  {"boxes.csv", "unknown"},
      {"train/boxes.csv", "unknown"},  {"yt_bb_detection_test2017.csv", "test"},
      {"trainval.csv", "train"},       {"/data/val/boxes_val.CSV", "val"},
      {"attest.csv", "unknown"},
  };
  for (const auto& [name, split] : cases)
    EXPECT_EQ(ytbb::split_from_file_name(name), split) << name;
}

// Returns the text before the last underscore, the whole name when there is none, and an empty
// string for a leading underscore.
TEST(ExtractVideoIdentifier, TextBeforeTheLastUnderscore) {
  EXPECT_EQ(ytbb::extract_video_identifier("abc_12.jpg"), "abc");
  EXPECT_EQ(ytbb::extract_video_identifier("a_b_c_7.jpg"), "a_b_c");
  EXPECT_EQ(ytbb::extract_video_identifier("abc.jpg"), "abc.jpg");
  EXPECT_EQ(ytbb::extract_video_identifier("_5.jpg"), "");
  EXPECT_EQ(ytbb::extract_video_identifier(""), "");
}

class Tables : public ::testing::Test {
 protected:
  // Writes the shared header followed by the given rows and returns the table's path.
  std::string table(const std::string& name, const std::string& rows) {
    odp::testing::write_file(dir_.file(name), kHeader + rows);
    return dir_.file(name);
  }
  TempDir dir_;
};

// vid_b's rows arrive at 2000, 0 and 1000 ms and are ordered by time into frames 0, 1 and 2. Three
// frames at 30 per second match the 0.1 second duration.
TEST_F(Tables, VideosGroupedSortedAndNumbered) {
  const std::string train = table("boxes_train.csv",
                                  "vid_b,2000,0,dog,0,present,0.25,0.75,0.5,1.0\n"
                                  "vid_b,0,0,dog,0,present,0,0.5,0,0.5\n"
                                  "vid_b,1000,0,cat,0,absent,0.1,0.2,0.3,0.4\n"
                                  "vid_a,5,0,dog,0,present,0,1,0,1\n"
                                  "vid_a,5,0,dog,1,present,0.5,1,0.5,1\n");
  const std::string val = table("boxes_validation.csv", "vid_c,0,0,dog,0,present,0,1,0,1\n");
  LogCapture logs;
  const ytbb::YtbbDetails details = ytbb::get_youtube_bb_video_frame_details({train, val});
  const Json videos = details.videos_json();
  std::vector<std::string> ids;
  for (const auto& [id, video] : videos.items()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"vid_a", "vid_b", "vid_c"}));

  const Json& b = videos["vid_b"];
  EXPECT_EQ(b["splitType"], "train");
  EXPECT_EQ(b["total_frames"], 3);
  EXPECT_EQ(b["frame_rate"], 30);
  EXPECT_EQ(b["duration_seconds"], 0.1);
  // Frame 2 is the 2000 ms row. Its corners 0.25..0.75 and 0.5..1.0 give bbox [0.25, 0.5, 0.5,
  // 0.5] as left, top, width, height, with center (0.5, 0.75) and area 0.25. Its image is looked
  // for in a folder named after the video, beside the table.
  const Json& last = b["annotation"]["2"][0];
  EXPECT_EQ(last["order"], 2);
  EXPECT_EQ(last["file_name"], "vid_b_2.jpg");
  EXPECT_EQ(last["file_location"], dir_.file("vid_b/vid_b_2.jpg"));
  EXPECT_EQ(last["bbox"], Json::array({0.25, 0.5, 0.5, 0.5}));
  EXPECT_EQ(last["center"], Json::array({0.5, 0.75}));
  EXPECT_EQ(last["area"], 0.25);
  // confidence holds the object_presence text as it stands.
  EXPECT_EQ(last["confidence"], "present");
  EXPECT_EQ(last["category"], "dog");
  EXPECT_EQ(last.size(), 15u);
  // A row marked absent still gets its frame and its category.
  EXPECT_EQ(b["annotation"]["1"][0]["category"], "cat");
  // A tie keeps the rows' order in the file.
  EXPECT_EQ(videos["vid_a"]["annotation"]["0"][0]["bbox"], Json::array({0.0, 0.0, 1.0, 1.0}));
  EXPECT_EQ(videos["vid_a"]["annotation"]["1"][0]["bbox"], Json::array({0.5, 0.5, 0.5, 0.5}));
  EXPECT_NE(videos["vid_a"]["annotation"]["0"][0]["id"],
            videos["vid_a"]["annotation"]["1"][0]["id"]);

  // Counts are per row, including the absent cat: dog has four train rows, two in vid_b and two in
  // vid_a, plus one val row in vid_c.
  EXPECT_EQ(details.classwise_stats_json().dump(),
            R"({"dog":{"train":4,"test":0,"val":1,"total":5},)"
            R"("cat":{"train":1,"test":0,"val":0,"total":1}})");
  EXPECT_TRUE(details.missing_annotations.empty());
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Complete video sequences: 3"));
}

// Whole-number corners keep integer arithmetic: 30 - 10 = 20 wide, 25 - 5 = 20 high, area 400, and
// the presence 1 is stored as a number.
TEST_F(Tables, IntegerCornersStayIntegers) {
  const ytbb::YtbbDetails details = ytbb::get_youtube_bb_video_frame_details(
      {table("px_train.csv", "v,0,0,dog,0,1,10,30,5,25\n")});
  const Json record = details.videos_json()["v"]["annotation"]["0"][0];
  EXPECT_EQ(record["bbox"].dump(), "[10,5,20,20]");
  EXPECT_EQ(record["area"].dump(), "400");
  EXPECT_EQ(record["confidence"].dump(), "1");
}

// v appears in the train table and again in the val table. The later table's video wins with its
// two frames and its split, yet the class counts keep the train row, giving dog train 1 and val 2.
TEST_F(Tables, LaterTablesReplaceVideosAndBadTablesAreSkipped) {
  const std::string train = table("a_train.csv", "v,0,0,dog,0,present,0,1,0,1\n");
  const std::string again =
      table("b_val.csv", "v,0,0,dog,0,present,0,1,0,1\nv,1,0,dog,0,present,0,1,0,1\n");
  const std::string unknown = table("boxes.csv", "w,0,0,dog,0,present,0,1,0,1\n");
  odp::testing::write_file(dir_.file("empty.csv"), "");
  // An empty file and a row with an extra field are read errors; the whole table is skipped while
  // the call goes on.
  odp::testing::write_file(dir_.file("wide.csv"),
                           std::string(kHeader) + "x,0,0,dog,0,p,0,1,0,1,extra\n");
  odp::testing::write_file(dir_.file("notes.txt"), "hello");
  // A byte order mark, quoted fields, a comma inside quotes and CRLF line ends are all read,
  // giving video q with the category big, dog.
  odp::testing::write_file(
      dir_.file("bom_test.csv"),
      "\xef\xbb\xbf" + std::string(kHeader) + "q,\"0\",0,\"big, dog\",0,present,0,1,0,1\r\n");
  LogCapture logs;
  const ytbb::YtbbDetails details = ytbb::get_youtube_bb_video_frame_details(
      {train, again, unknown, dir_.file("empty.csv"), dir_.file("wide.csv"), dir_.file("notes.txt"),
       dir_.file("missing.csv"), dir_.file("bom_test.csv")});
  ASSERT_EQ(details.videos.size(), 3u);
  // v stays first although it was replaced and although q sorts before it.
  EXPECT_EQ(details.videos.begin()->first, "v");
  EXPECT_EQ(details.videos.find("v")->split_type, "val");
  EXPECT_EQ(details.videos.find("v")->total_frames, 2);
  EXPECT_EQ(details.videos.find("w")->split_type, "unknown");
  EXPECT_EQ(details.videos.find("q")->split_type, "test");
  EXPECT_EQ(details.classwise_stats_json().dump(),
            R"({"dog":{"train":1,"test":0,"val":2,"total":3},)"
            R"("big, dog":{"train":0,"test":1,"val":0,"total":1}})");
  EXPECT_EQ(logs.count(spdlog::level::warn, "gives no split"), 1u);
  EXPECT_EQ(logs.count(spdlog::level::err, "Error reading CSV file"), 2u);
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Skipping non-CSV file"));
  EXPECT_TRUE(logs.contains(spdlog::level::err, "missing.csv"));
}

// A missing column or a corner that is no number throws out of the call, unlike unreadable files,
// which are logged and skipped.
TEST_F(Tables, MissingColumnOrCornerThatIsNoNumberEndsTheCall) {
  odp::testing::write_file(dir_.file("a.csv"), "youtube_id,timestamp_ms\nv,0\n");
  EXPECT_THROW(ytbb::get_youtube_bb_video_frame_details({dir_.file("a.csv")}), odp::ValueError);
  EXPECT_THROW(ytbb::get_youtube_bb_video_frame_details(
                   {table("b.csv", "v,0,0,dog,0,present,left,1,0,1\n")}),
               odp::ValueError);
}

// Builds one frame entry of the shape the merge expects under fileInfoResponse.
Json frame(const std::string& filename, const std::string& location,
           const std::string& cloud_path = "ds/frames/x.jpg") {
  return {{"filename", filename}, {"fileLocation", location}, {"cloudPath", cloud_path}};
}

TEST_F(Tables, MergeMatchesFramesAndMeasuresTheLastOne) {
  const ytbb::YtbbDetails details = ytbb::get_youtube_bb_video_frame_details(
      {table("t_train.csv",
             "abc_def,0,0,dog,0,present,0,1,0,1\nabc_def,1,0,dog,0,present,0,1,0,1\n"
             "abc_def,2,0,dog,0,present,0,1,0,1\nabc_def,3,0,cat,0,present,0,1,0,1\n")});
  std::vector<std::string> measured;
  // Records each URL asked for, throws a 404 HttpError for one containing broken, and reports 640
  // by 480 otherwise.
  const ytbb::ImageSizeFetch fetch = [&](const std::string& url) -> std::optional<odp::ImageSize> {
    measured.push_back(url);
    if (url.find("broken") != std::string::npos) throw odp::HttpError(404, "GET " + url + " 404");
    return odp::ImageSize{640, 480};
  };
  Json batch = Json::array({
      {{"_id", "one"},
       {"fileInfoResponse",
        {{{"frames",
           {{"3", frame("abc_def_3.jpg", "https://h/abc_def_3.jpg?sig=1")},
            {"-3", frame("abc_def_3.jpg", "https://h/x")},
            {"2", frame("other_2.jpg", "https://h/x")},
            {"10", frame("abc_def_1.jpg", "https://h/x")},
            {"9", frame("abc_def_2.jpg", "https://h/nine.jpg?sig=secret")}}}}}}},
      {{"_id", "no frames"}},
      {{"_id", "broken"},
       {"fileInfoResponse",
        {{{"frames", {{"1", frame("abc_def_1.jpg", "https://h/broken.jpg?sig=secret")}}}}}}},
  });
  LogCapture logs;
  // A frame gets annotations only when its key names an existing position in the video its file
  // name points to. The other four frames each log a not-found warning.
  const Json merged = ytbb::add_youtube_bb_dataset_items_details(batch, details, fetch);
  ASSERT_EQ(merged.size(), 3u);
  const Json& one = merged[0]["sample_details"];
  const Json& frames = one["fileInfoResponse"][0]["frames"];
  EXPECT_EQ(frames["3"]["annotations"][0]["category"], "cat");
  EXPECT_FALSE(frames["-3"].contains("annotations"));
  EXPECT_FALSE(frames["2"].contains("annotations"));
  EXPECT_FALSE(frames["10"].contains("annotations"));  // position 10 does not exist
  EXPECT_EQ(one["sequence_name"], "abc_def");
  EXPECT_EQ(one["splitType"], "train");
  EXPECT_EQ(one["video_height"], 480);
  EXPECT_EQ(one["video_width"], 640);
  EXPECT_EQ(merged[0]["is_complete"], true);
  // The size is fetched once per item, from the frame whose key sorts last as text: among -3, 10,
  // 2, 3 and 9 that is 9, even though that frame got no annotations.
  EXPECT_EQ(measured.front(), "https://h/nine.jpg?sig=secret");  // "9" sorts after "10"
  EXPECT_EQ(logs.count(spdlog::level::warn, "not found in frames_details"), 4u);

  // An item without frames and one whose fetch throws both get null sizes and is_complete false;
  // the throw is logged as an error rather than passed on.
  EXPECT_TRUE(merged[1]["sample_details"]["video_height"].is_null());
  EXPECT_EQ(merged[1]["is_complete"], false);
  EXPECT_TRUE(merged[2]["sample_details"]["video_width"].is_null());
  EXPECT_EQ(merged[2]["is_complete"], false);
  EXPECT_EQ(logs.count(spdlog::level::err, "Error getting image dimensions"), 1u);
  // No log line may carry the signed query of a frame URL.
  for (const std::string& line : logs.lines())
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

// Fractional boxes are scaled by the video size. With width 200 and height 100, [0.25, 0.5, 0.5,
// 0.5] becomes left 50, top 50, 100 wide and 50 high, with center (100, 75) and area 5000; the
// integer box is left as it was.
TEST(ConvertItemBoxesToPixels, FractionsBecomePixelsOthersStay) {
  Json item = {{"video_height", 100},
               {"video_width", 200},
               {"fileInfoResponse",
                {{{"frames",
                   {{"0",
                     {{"annotations",
                       {{{"bbox", {0.25, 0.5, 0.5, 0.5}}, {"area", 0.25}},
                        {{"bbox", {10, 20, 30, 40}}, {"area", 1200}}}}}}}}}}}};
  ytbb::convert_item_boxes_to_pixels(item);
  const Json& annotations = item["fileInfoResponse"][0]["frames"]["0"]["annotations"];
  EXPECT_EQ(annotations[0]["bbox"], Json::array({50.0, 50.0, 100.0, 50.0}));
  EXPECT_EQ(annotations[0]["center"], Json::array({100.0, 75.0}));
  EXPECT_EQ(annotations[0]["area"], 5000.0);
  EXPECT_EQ(annotations[1]["bbox"], Json::array({10, 20, 30, 40}));
  // A fractional box with a null video height cannot be scaled and is a ValueError.
  item["video_height"] = nullptr;
  item["fileInfoResponse"][0]["frames"]["0"]["annotations"][0]["bbox"] =
      Json::array({0.1, 0.1, 0.1, 0.1});
  EXPECT_THROW(ytbb::convert_item_boxes_to_pixels(item), odp::ValueError);
}

TEST(GetImageDimensionsFromUrl, HeaderSizesWithoutOrientationAndFailures) {
  // Declared before the server, so it outlives the server's threads.
  const std::string jpeg = odp::testing::make_test_jpeg(64, 48);
  // A local server, on the port returned by bind, serves a real JPEG and a text reply.
  odp::HttpServer server;
  server.route("GET", "/frame.jpg", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(jpeg, "image/jpeg");
  });
  server.route("GET", "/text", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("hello", "text/plain");
  });
  const int port = server.bind();
  server.start("test-http");
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  // fetch_image_size with the stored orientation reports the size as stored, with no orientation
  // applied.
  const ytbb::ImageSizeFetch fetch = [](const std::string& url) {
    return odp::platform::server::fetch_image_size(url, odp::ImageOrientation::stored);
  };
  LogCapture logs;
  // The pair comes back height first: a 64 by 48 image gives (48, 64).
  EXPECT_EQ(ytbb::get_image_dimensions_from_url(base + "/frame.jpg", fetch),
            std::make_pair(std::optional<int>(48), std::optional<int>(64)));
  // A 404 and a reply that is not an image both give a pair of empty optionals and one logged
  // error each, with the token kept out of the logs.
  for (const std::string path : {"/missing?token=secret", "/text"}) {
    EXPECT_EQ(ytbb::get_image_dimensions_from_url(base + path, fetch),
              std::make_pair(std::optional<int>(), std::optional<int>()));
  }
  EXPECT_EQ(logs.count(spdlog::level::err, "Error getting image dimensions"), 2u);
  EXPECT_FALSE(logs.contains("secret"));
  server.stop();
}

}  // namespace
