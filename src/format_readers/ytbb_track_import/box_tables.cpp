// Stage one: the box tables streamed into compact rows, grouped by video.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/common/line_reader.hpp"
#include "format_readers/ytbb_track_import/ytbb_track_import.hpp"

namespace orvane_data_processing::format_readers::ytbb_track_import {
namespace {

// kColumns and Column share one order, so a Column value indexes both kColumns and position. The
// corners kXmin to kYmax are consecutive, so kXmin + corner names each corner's column.
constexpr std::array<std::string_view, 8> kColumns = {
    "youtube_id", "timestamp_ms", "class_name", "object_presence", "xmin", "xmax", "ymin", "ymax"};
enum Column : std::size_t { kVideo, kTimestamp, kClass, kPresence, kXmin, kXmax, kYmin, kYmax };

// A table that cannot be read as one; the table is skipped.
class TableError : public Error {
 public:
  using Error::Error;
};

// is_transparent, together with std::equal_to<>, lets find take a string_view without building a
// std::string for every lookup.
struct TransparentHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};
using TextIndex = std::unordered_map<std::string, std::uint32_t, TransparentHash, std::equal_to<>>;

// Gives each distinct text a stable number: its index in texts at first sighting. For example,
// "cat", "dog", "cat" give 0, 1, 0. The map keeps its own string copy of each key.
std::uint32_t intern(std::string_view text, TextIndex& index, std::vector<std::string>& texts) {
  if (const auto found = index.find(text); found != index.end()) return found->second;
  const auto number = static_cast<std::uint32_t>(texts.size());
  texts.emplace_back(text);
  index.emplace(std::string(text), number);
  return number;
}

// The records of a CSV file: cells cut at ",", quoted cells ("a,b", "say
// ""hi""") unquoted, a quoted cell may run over several lines. Blank lines
// are passed over.
class CsvRecords {
 public:
  explicit CsvRecords(const std::string& path) : lines_(path) {}

  // Cells of a quoted record point into storage_, which the next quoted record overwrites, so
  // cells are to be used before the next call.
  bool next(std::vector<std::string_view>& cells) {
    std::string_view line;
    do {
      if (!next_line(line)) return false;
    } while (line.empty());
    cells.clear();
    if (line.find('"') == std::string_view::npos) {
      split_plain(line, cells);
      return true;
    }
    return split_quoted(line, cells);
  }

  std::size_t line_number() const noexcept { return line_number_; }

 private:
  // Text that is not UTF-8 makes the table unreadable.
  bool next_line(std::string_view& line) {
    try {
      // A ValueError from the line reader becomes a TableError, which the caller catches so that
      // only this table is skipped.
      if (!lines_.next(line)) return false;
    } catch (const ValueError& error) {
      throw TableError(error.what());
    }
    ++line_number_;
    return true;
  }

  // For example, "a,,b" gives "a", "", "b", and a trailing comma adds a final empty cell.
  static void split_plain(std::string_view line, std::vector<std::string_view>& cells) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = line.find(',', start);
      if (comma == std::string_view::npos) {
        cells.push_back(line.substr(start));
        return;
      }
      cells.push_back(line.substr(start, comma - start));
      start = comma + 1;
    }
  }

  // Unquoted text is appended to storage_, and cells are kept as offset and length spans because
  // storage_ may reallocate while it grows; views are made only at the end. For example, x,"a,b",y
  // gives x, a,b and y, and a quote inside a cell also toggles quoting, so ab"c,d" gives one cell,
  // abc,d.
  bool split_quoted(std::string_view line, std::vector<std::string_view>& cells) {
    storage_.clear();
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // into storage_
    std::size_t cell_start = 0;
    bool quoted = false;
    for (;;) {
      for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
          if (c != '"') {
            storage_ += c;
          } else if (i + 1 < line.size() && line[i + 1] == '"') {
            storage_ += '"';
            ++i;
          } else {
            quoted = false;
          }
        } else if (c == '"') {
          quoted = true;
        } else if (c == ',') {
          spans.emplace_back(cell_start, storage_.size() - cell_start);
          cell_start = storage_.size();
        } else {
          storage_ += c;
        }
      }
      // An open quote at the end of a line pulls in the next line, joined with '\n'. line_number_
      // advances with it, so later messages name the record's last line.
      if (!quoted) break;
      // The quoted cell goes on over the next line.
      if (!next_line(line)) throw TableError("the file ends inside a quoted cell");
      storage_ += '\n';
    }
    spans.emplace_back(cell_start, storage_.size() - cell_start);
    for (const auto& [start, length] : spans)
      cells.push_back(std::string_view(storage_).substr(start, length));
    return true;
  }

  LineReader lines_;
  std::string storage_;
  std::size_t line_number_ = 0;
};

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// A number cell: NaN when empty; nullopt when it is no number. `integral`
// tells whether it was written as a whole number.
std::optional<double> number_cell(std::string_view cell, bool& integral) {
  // A cell of only blanks counts as empty and gives NaN rather than an error. Because integral is
  // false there, an empty corner turns an integer column into a real one.
  const std::string_view text = trim_blanks(cell);
  if (text.empty()) {
    integral = false;
    return std::numeric_limits<double>::quiet_NaN();
  }
  std::int64_t whole = 0;
  // Whole numbers are tried first so that "12" is marked integral. "12.0" stops early as an
  // integer and is read as a real with integral false; an integer out of int64 range also falls
  // through to the double parse.
  if (const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
      error == std::errc() && end == text.data() + text.size()) {
    integral = true;
    return static_cast<double>(whole);
  }
  integral = false;
  double value = 0.0;
  if (const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      error == std::errc() && end == text.data() + text.size()) {
    return value;
  }
  // Only the spellings from_chars leaves out ("+1.5", "1_000") go to the
  // lenient parser: a text cell must not cost an exception per row.
  if (text.front() != '+' && text.find('_') == std::string_view::npos) return std::nullopt;
  try {
    return parse_float(text);
  } catch (const ValueError&) {
    return std::nullopt;
  }
}

// Kinds only move from integer to real to text and never back. A column holding 5, then 7.5, then
// x goes integer, real, text; a text kind stays text.
void narrow_kind(CellKind& kind, bool is_number, bool integral) {
  if (!is_number) {
    kind = CellKind::text;
  } else if (!integral && kind == CellKind::integer) {
    kind = CellKind::real;
  }
}

// One table read into rows, before they join the details.
struct TableRows {
  struct Row {
    std::uint32_t video;  // index into video_ids
    double timestamp;
    BoxRow box;
  };
  std::vector<Row> rows;
  std::vector<std::string> video_ids;
  std::array<CellKind, 4> corner_kinds{CellKind::integer, CellKind::integer, CellKind::integer,
                                       CellKind::integer};
  CellKind presence_kind = CellKind::integer;
};

TableRows read_table(const std::string& path, TextIndex& text_index,
                     std::vector<std::string>& texts) {
  CsvRecords records(path);
  std::vector<std::string_view> cells;
  // A file that is empty or holds only blank lines has no header row.
  if (!records.next(cells)) throw TableError("No columns to parse from file");
  std::array<std::size_t, kColumns.size()> position{};
  for (std::size_t column = 0; column < kColumns.size(); ++column) {
    // Each column is found by the exact text of a header cell, and the first match wins. Extra
    // columns and any column order are accepted, but header cells are not trimmed, so " xmin" does
    // not match.
    const auto found = std::find(cells.begin(), cells.end(), kColumns[column]);
    if (found == cells.end()) {
      throw ValueError("CSV file " + path + " has no column '" + std::string(kColumns[column]) +
                       "'");
    }
    position[column] = static_cast<std::size_t>(found - cells.begin());
  }
  // Rows longer than the header are refused. In shorter rows, the missing cells read as empty
  // through the cell lambda below.
  const std::size_t width = cells.size();

  TableRows table;
  TextIndex video_index;
  while (records.next(cells)) {
    // The TableError drops the whole table, including the rows already read from it.
    if (cells.size() > width) {
      throw TableError("Expected " + std::to_string(width) + " fields in line " +
                       std::to_string(records.line_number()) + ", saw " +
                       std::to_string(cells.size()));
    }
    const auto cell = [&](Column column) {
      return position[column] < cells.size() ? cells[position[column]] : std::string_view();
    };
    const std::string_view video = cell(kVideo);
    // A row without a video is skipped before any of its other cells are checked.
    if (video.empty()) continue;  // a row without its video belongs to none
    TableRows::Row row{};
    bool integral = false;
    const std::optional<double> timestamp = number_cell(cell(kTimestamp), integral);
    // A timestamp that is no number skips the table. An empty timestamp is allowed as NaN and is
    // sorted last later.
    if (!timestamp) {
      throw TableError("timestamp_ms " + to_repr(Json(std::string(cell(kTimestamp)))) +
                       " in line " + std::to_string(records.line_number()) + " is no number");
    }
    row.timestamp = *timestamp;
    for (std::size_t corner = 0; corner < 4; ++corner) {
      const std::optional<double> value = number_cell(cell(Column(kXmin + corner)), integral);
      // A corner that is no number, like a missing column above, throws ValueError. The handlers
      // in get_youtube_bb_video_frame_details catch only TableError and IoError, so this error
      // leaves that function.
      if (!value) {
        throw ValueError("CSV file " + path + ": " + std::string(kColumns[kXmin + corner]) + " " +
                         to_repr(Json(std::string(cell(Column(kXmin + corner))))) + " in line " +
                         std::to_string(records.line_number()) + " is no number");
      }
      row.box.corners[corner] = *value;
      narrow_kind(table.corner_kinds[corner], true, integral);
    }
    const std::string_view presence = cell(kPresence);
    // Once presence has become text, its cells are no longer parsed, which saves a parse per row.
    // The presence text is interned whatever its kind.
    if (table.presence_kind != CellKind::text) {
      narrow_kind(table.presence_kind, number_cell(presence, integral).has_value(), integral);
    }
    // Presence and class share text_index and texts across all tables, so a text gets the same
    // number in every file. Video ids use a per-table index instead.
    row.box.presence = intern(presence, text_index, texts);
    row.box.category = intern(cell(kClass), text_index, texts);
    const std::string id = generate_short_uuid();
    // Copies the first row.box.id.size() characters of the generated id into the fixed-size id
    // array.
    std::copy_n(id.data(), row.box.id.size(), row.box.id.data());
    // Video numbers are local to this table and index table.video_ids.
    row.video = intern(video, video_index, table.video_ids);
    table.rows.push_back(row);
  }
  return table;
}

// Adds a read table to the details: its videos in ascending id order, each
// video's rows stable-sorted by timestamp (a missing one last).
void add_table(YtbbDetails& details, TableRows table, const std::string& path,
               const std::string& split) {
  const std::size_t videos = table.video_ids.size();
  std::vector<std::uint32_t> order(videos);
  for (std::uint32_t video = 0; video < videos; ++video) order[video] = video;
  // After sorting, order[rank] is the number of the video whose id is the rank-th smallest in
  // byte-wise string order.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return table.video_ids[a] < table.video_ids[b];
  });
  // Counting sort of the row numbers by video (stable), then each video's
  // run by timestamp.
  std::vector<std::size_t> rank_start(videos + 1, 0);
  std::vector<std::size_t> rows_of_video(videos, 0);
  for (const auto& row : table.rows) ++rows_of_video[row.video];
  std::vector<std::size_t> next(videos);
  for (std::size_t rank = 0; rank < videos; ++rank) {
    next[order[rank]] = rank_start[rank];
    rank_start[rank + 1] = rank_start[rank] + rows_of_video[order[rank]];
  }
  std::vector<std::uint32_t> sorted(table.rows.size());
  for (std::uint32_t index = 0; index < table.rows.size(); ++index) {
    // Rows are walked in file order and next is bumped as each is placed, so the rows of one video
    // keep their file order.
    sorted[next[table.rows[index].video]++] = index;
  }
  details.rows.reserve(details.rows.size() + table.rows.size());

  // "unknown" is what split_from_file_name returns when no word in the name begins with a split.
  const bool counted = split != "unknown";
  if (!counted) {
    log_warning("The name of %s gives no split (train, test, val): its rows are not counted",
                escape_unprintable(path));
  }
  const std::string folder = path_dirname(path);
  for (std::size_t rank = 0; rank < videos; ++rank) {
    const auto first = sorted.begin() + static_cast<std::ptrdiff_t>(rank_start[rank]);
    const auto last = sorted.begin() + static_cast<std::ptrdiff_t>(rank_start[rank + 1]);
    // NaN sorts after every number, and two NaNs compare equal, so stable_sort keeps them in file
    // order. For example, 200, NaN, 100 become 100, 200, NaN.
    std::stable_sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
      const double left = table.rows[a].timestamp;
      const double right = table.rows[b].timestamp;
      if (std::isnan(left)) return false;
      return std::isnan(right) || left < right;
    });
    YtbbVideo video;
    video.youtube_id = table.video_ids[order[rank]];
    video.split_type = split;
    video.folder = folder;
    // details.rows grows across tables, so first_row indexes the shared vector, and first_row
    // together with total_frames marks this video's block.
    video.first_row = details.rows.size();
    video.total_frames = last - first;
    video.corner_kinds = table.corner_kinds;
    video.presence_kind = table.presence_kind;
    for (auto index = first; index != last; ++index) {
      const BoxRow& box = table.rows[*index].box;
      details.rows.push_back(box);
      // Each row is counted once, under its class text and the table's split.
      if (counted) details.classwise_stats.count(details.texts[box.category], split);
    }
    std::string id = video.youtube_id;
    details.videos.store(std::move(id), std::move(video));
  }
}

}  // namespace

// Lowercases the base name and cuts it into runs of letters a to z, with any other character
// separating them. The first run that begins with a split decides it. "yt_bb_validation.csv" gives
// "val" and "trainval.csv" gives "train"; "contest.csv" matches nothing, because the run "contest"
// does not begin with "test".
std::string split_from_file_name(std::string_view path) {
  const std::string name = ascii_lower(path_basename(path));
  std::size_t position = 0;
  while (position < name.size()) {
    while (position < name.size() && !(name[position] >= 'a' && name[position] <= 'z')) ++position;
    const std::size_t start = position;
    while (position < name.size() && name[position] >= 'a' && name[position] <= 'z') ++position;
    const std::string_view word = std::string_view(name).substr(start, position - start);
    for (const char* split : {"train", "test", "val"}) {
      if (word.starts_with(split)) return split;
    }
  }
  return "unknown";
}

YtbbDetails get_youtube_bb_video_frame_details(const std::vector<std::string>& dataset_path) {
  YtbbDetails details;
  TextIndex text_index;
  for (const std::string& path : dataset_path) {
    // Missing paths are logged and skipped. Paths that do not end in ".csv", in any case, are
    // skipped with a warning.
    if (!path_exists(path)) {
      log_error("Dataset path not found, skipped: %s", escape_unprintable(path));
      continue;
    }
    if (!ascii_lower(path).ends_with(".csv")) {
      log_warning("Skipping non-CSV file: %s", escape_unprintable(path));
      continue;
    }
    TableRows table;
    try {
      // read_table interns texts straight into details.texts, so a table dropped partway still
      // leaves its texts there.
      table = read_table(path, text_index, details.texts);
    } catch (const TableError& error) {
      log_error("Error reading CSV file %s: %s", escape_unprintable(path), error.what());
      continue;
    } catch (const IoError& error) {
      log_error("Error reading CSV file %s: %s", escape_unprintable(path), error.what());
      continue;
    }
    // The split comes from the file's name, not from its folder.
    add_table(details, std::move(table), path, split_from_file_name(path));
  }
  log_info("Complete video sequences: %d", details.videos.size());
  log_info("Frames missing annotations: %d", details.missing_annotations.size());
  log_info("Class-wise statistics: %s", to_text(details.classwise_stats_json()));
  return details;
}

}  // namespace orvane_data_processing::format_readers::ytbb_track_import
