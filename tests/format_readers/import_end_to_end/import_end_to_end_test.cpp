// Datasets registered with `orvane-job register-dataset` and imported with
// `orvane-job import` against the local platform, one row per input type:
// each row lays out its dataset (on the store or in a local folder), names
// the registration's arguments and checks what the import wrote.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/json_writer.hpp"
#include "core/paths.hpp"
#include "support/import_road.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::LocalPlatformFixture;
using odp::testing::ProcessResult;
using odp::testing::TempDir;

namespace {

// Declared ahead because ImportRow's function members take an ImportEndToEnd reference before the
// class body exists.
class ImportEndToEnd;

// One parameter row: name becomes the test name suffix, input_type goes to "--input-type", and
// prepare and check run before registration and after import.
struct ImportRow {
  std::string name;
  std::string input_type;
  // Lays out the dataset; returns the registration's arguments that name it
  // ("--source-url", URL or "--path", folder, and any others).
  std::function<std::vector<std::string>(ImportEndToEnd&)> prepare;
  // Checks the import's outcome.
  std::function<void(ImportEndToEnd&, const std::string& dataset_id, const ProcessResult& imported)>
      check;
};

class ImportEndToEnd : public ::testing::TestWithParam<ImportRow> {
 public:
  // Routes are added in the constructor so that both the registration job and the import job see
  // them.
  ImportEndToEnd() { odp::testing::add_import_road_routes(platform_); }

  // Each job gets the fixture's platform and a "tmp" path inside the test's temp folder; arguments
  // are moved in, so callers may pass temporaries.
  ProcessResult run_job(std::vector<std::string> arguments) {
    return odp::testing::run_import_job(ODP_JOB_APP, std::move(arguments), platform_,
                                        dir_.file("tmp"));
  }

  // The stored items of the dataset's version, by "split/filename".
  std::map<std::string, Json> items_by_split(const std::string& dataset_id) const {
    // Reads items.json of version v1.0 under the platform root, keyed by the first versionInfo's
    // itemSetType and the filename, e.g. "train/a.jpg"; two items with the same key leave only the
    // later one.
    std::map<std::string, Json> items;
    const Json all = odp::read_json_file(
        odp::path_join({platform_.root(), "datasets", dataset_id, "v1.0", "items.json"}));
    for (const Json& item : all) {
      items[item["versionInfo"][0]["itemSetType"].get<std::string>() + "/" +
            item["filename"].get<std::string>()] = item;
    }
    return items;
  }

  Json partition_report() const {
    // Returns the partitions of the first request sent to the partition status path, or null when
    // the import never sent one.
    for (const Json& request : platform_.requests()) {
      if (request["path"] == "/v2/dataset/partition/status") return request["body"]["partitions"];
    }
    return nullptr;
  }

  LocalPlatformFixture& platform() { return platform_; }
  TempDir& dir() { return dir_; }

 private:
  LocalPlatformFixture platform_;
  TempDir dir_;
};

TEST_P(ImportEndToEnd, ItemsHoldWhatTheDatasetSays) {
  const ImportRow& row = GetParam();
  std::vector<std::string> arguments = {
      "register-dataset", "--name", row.name,       "--project-id", "p1",
      "--account-number", "acc",    "--input-type", row.input_type};
  // The row's arguments go after the fixed ones; prepare also lays the dataset out, so it must run
  // before the registration job starts.
  for (std::string& argument : row.prepare(*this)) arguments.push_back(std::move(argument));
  const ProcessResult registered = run_job(arguments);
  ASSERT_EQ(registered.exit_code, 0) << registered.err;
  // The registration prints two lines, each with an 11-character prefix before its id: the dataset
  // id is the rest of the first line.
  const std::size_t line_end = registered.out.find('\n');
  const std::string dataset_id = registered.out.substr(11, line_end - 11);
  // The action id starts 11 characters after the first newline and stops one short of the end,
  // dropping the trailing newline; e.g. output of size 30 with line_end 14 gives characters 25 to
  // 28.
  const std::string action_id =
      registered.out.substr(line_end + 11, registered.out.size() - line_end - 12);
  // The import finds its dataset through the action id alone, so a wrong parse above fails here
  // rather than in the checks.
  const ProcessResult imported =
      run_job({"import", "--action-id", action_id, "--work-dir", dir().file("work")});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  row.check(*this, dataset_id, imported);
}

// --- Labelbox -------------------------------------------------------------

using Box = std::array<double, 4>;

// One export line; a null media leaves out "media_attributes", so the importer must fetch the
// image to learn its size.
Json labelbox_entry(const std::string& url, const std::string& external_id, const Json& media,
                    const Json& annotations) {
  Json entry = {{"data_row", {{"row_data", url}, {"external_id", external_id}}}};
  if (!media.is_null()) entry["media_attributes"] = media;
  entry["projects"] = {{"p", {{"labels", Json::array({{{"annotations", annotations}}})}}}};
  return entry;
}

// Boxes are given as left, top, width, height, the same order the stored bbox is later compared
// in.
Json objects(const std::vector<std::pair<std::string, Box>>& boxes) {
  Json list = Json::array();
  for (const auto& [name, box] : boxes) {
    list.push_back({{"name", name},
                    {"bounding_box",
                     {{"left", box[0]}, {"top", box[1]}, {"width", box[2]}, {"height", box[3]}}}});
  }
  return {{"objects", list}};
}

// Classifications carry only a name and no box, which the classes row checks as an empty bbox.
Json radio_answers(const std::vector<std::string>& names) {
  Json list = Json::array();
  for (const std::string& name : names) list.push_back({{"radio_answer", {{"name", name}}}});
  return {{"classifications", list}};
}

// Puts the images on the store (sizes by store path) and the export beside
// them; returns the registration's arguments.
std::vector<std::string> store_labelbox_export(ImportEndToEnd& test,
                                               const std::map<std::string, cv::Size>& images,
                                               const std::string& export_text) {
  // The seed rises per image so each stored JPEG differs; images are stored in map order, sorted
  // by path.
  std::uint32_t seed = 1;
  for (const auto& [path, size] : images) {
    test.platform().put_object(path, odp::testing::make_test_jpeg(size.width, size.height, seed++));
  }
  // The export is stored beside the images and its store URL becomes the "--source-url" argument.
  return {"--source-url", test.platform().put_object("exports/export.ndjson", export_text)};
}

// Compares each stored annotation's category and four bbox numbers in the order given; the ASSERT
// on the count leaves only this helper, not the test.
void expect_annotations(const Json& item, const std::vector<std::pair<std::string, Box>>& boxes) {
  const Json& annotations = item["versionInfo"][0]["annotation"];
  ASSERT_EQ(annotations.size(), boxes.size()) << odp::dump_json(item);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(annotations[i]["category"], boxes[i].first);
    for (int k = 0; k < 4; ++k) {
      EXPECT_DOUBLE_EQ(annotations[i]["bbox"][k].get<double>(), boxes[i].second[k]);
    }
  }
}

// Five entries with URLs, one line that is not JSON, and a.jpg twice: the repeat merges into one
// item and gone.jpg fails, leaving three items and "4 of 5" downloads.
ImportRow labelbox_row() {
  return {
      "labelbox", "labelbox",
      [](ImportEndToEnd& test) {
        const auto url = [&](const std::string& path) { return test.platform().object_url(path); };
        const Json sized = {{"height", 20}, {"width", 40}};
        const std::string text =
            labelbox_entry(url("lb/train/a.jpg"), "a.jpg", sized, objects({{"cat", {1, 2, 3, 4}}}))
                .dump() +
            "\n" +
            labelbox_entry(url("lb/train/b.jpg"), "b.jpg", {{"height", 30}, {"width", 30}},
                           objects({{"dog", {5, 5, 10, 10}}}))
                .dump() +
            "\n" +
            // No size: measured from the fetched image.
            labelbox_entry(url("lb/val/c.jpg"), "c.jpg", nullptr, objects({{"cat", {0, 0, 8, 4}}}))
                .dump() +
            "\n{not json}\n" +
            // The same image again: its box joins the first entry's.
            labelbox_entry(url("lb/train/a.jpg"), "a.jpg", nullptr,
                           objects({{"dog", {2, 2, 2, 2}}}))
                .dump() +
            "\n" +
            // Not on the store: 404.
            labelbox_entry(url("lb/train/gone.jpg"), "gone.jpg", sized, objects({})).dump() + "\n";
        // cv::Size takes width first, so {40, 20} matches the declared height 20 and width 40 of
        // a.jpg.
        return store_labelbox_export(
            test,
            {{"lb/train/a.jpg", {40, 20}}, {"lb/train/b.jpg", {30, 30}}, {"lb/val/c.jpg", {16, 8}}},
            text);
      },
      [](ImportEndToEnd& test, const std::string& dataset_id, const ProcessResult& imported) {
        const std::map<std::string, Json> items = test.items_by_split(dataset_id);
        ASSERT_EQ(items.size(), 3u) << imported.err;
        const Json& a = items.at("train/a.jpg");
        EXPECT_EQ(a["width"], 40);
        EXPECT_EQ(a["height"], 20);
        expect_annotations(a, {{"cat", {1, 2, 3, 4}}, {"dog", {2, 2, 2, 2}}});
        expect_annotations(items.at("train/b.jpg"), {{"dog", {5, 5, 10, 10}}});
        const Json& c = items.at("val/c.jpg");
        // c.jpg had no declared size, so 16 by 8 can only come from measuring the fetched image.
        EXPECT_EQ(c["width"], 16);
        EXPECT_EQ(c["height"], 8);
        expect_annotations(c, {{"cat", {0, 0, 8, 4}}});
        EXPECT_NE(imported.err.find("Invalid JSON entry: "), std::string::npos);
        EXPECT_NE(imported.err.find("Failed to download gone.jpg: "), std::string::npos);
        EXPECT_NE(imported.err.find("Downloaded 4 of 5 images (1 failed)"), std::string::npos)
            << imported.err;
        // One partition is reported, its processed count equal to the three items, with nothing
        // incomplete or errored despite the bad line and the 404.
        const Json report = test.partition_report();
        ASSERT_EQ(report.size(), 1u) << odp::dump_json(report);
        EXPECT_EQ(report[0]["processed"], 3);
        EXPECT_EQ(report[0]["incomplete"], 0);
        EXPECT_EQ(report[0]["errored"], 0);
      }};
}

// Radio answers give categories without boxes; b.jpg has no declared size, so its 12 by 24 is
// measured, and its two answers keep their export order.
ImportRow labelbox_classes_row() {
  return {
      "labelbox_classes", "labelbox_classes",
      [](ImportEndToEnd& test) {
        const auto url = [&](const std::string& path) { return test.platform().object_url(path); };
        const std::string text =
            labelbox_entry(url("lbc/train/a.jpg"), "a.jpg", {{"height", 20}, {"width", 40}},
                           radio_answers({"cat"}))
                .dump() +
            "\n" +
            labelbox_entry(url("lbc/val/b.jpg"), "b.jpg", nullptr, radio_answers({"dog", "cat"}))
                .dump() +
            "\n";
        return store_labelbox_export(
            test, {{"lbc/train/a.jpg", {40, 20}}, {"lbc/val/b.jpg", {12, 24}}}, text);
      },
      [](ImportEndToEnd& test, const std::string& dataset_id, const ProcessResult& imported) {
        const std::map<std::string, Json> items = test.items_by_split(dataset_id);
        ASSERT_EQ(items.size(), 2u) << imported.err;
        const Json& b = items.at("val/b.jpg");
        EXPECT_EQ(b["width"], 12);
        EXPECT_EQ(b["height"], 24);
        const Json& annotations = b["versionInfo"][0]["annotation"];
        ASSERT_EQ(annotations.size(), 2u) << odp::dump_json(b);
        EXPECT_EQ(annotations[0]["category"], "dog");
        EXPECT_EQ(annotations[1]["category"], "cat");
        EXPECT_EQ(annotations[0]["bbox"], Json::array());
        EXPECT_EQ(items.at("train/a.jpg")["versionInfo"][0]["annotation"][0]["category"], "cat");
      }};
}

// Each row becomes one instantiation of the parameterised test.
std::vector<ImportRow> rows() {
  return {labelbox_row(), labelbox_classes_row()};
}

// The row name is the test name suffix; Google Test accepts only letters, digits and underscores
// there, and names must be unique across rows.
INSTANTIATE_TEST_SUITE_P(InputTypes, ImportEndToEnd, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<ImportRow>& info) {
                           return info.param.name;
                         });

}  // namespace
