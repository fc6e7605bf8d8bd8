// Sequence-information files: section "Sequence" of an INI file.

#include <exception>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/common/ini_file.hpp"
#include "format_readers/mot_track_import/mot_track_import.hpp"

namespace orvane_data_processing::format_readers::mot_track_import {
namespace {

constexpr std::string_view kSection = "Sequence";

// The section is checked on every call. The key is lowercased in the message, so a missing
// "frameRate" is reported as 'framerate'. The returned view refers into `ini` and must not outlive
// it.
std::string_view required_value(const IniFile& ini, std::string_view key) {
  if (!ini.has_section(kSection)) throw Error("No section: 'Sequence'");
  const auto value = ini.value(kSection, key);
  if (!value) {
    throw Error("No option '" + ascii_lower(key) + "' in section: 'Sequence'");
  }
  return *value;
}

std::int64_t required_integer(const IniFile& ini, std::string_view key) {
  // A value that is no integer makes parse_int throw, which the Error handler of parse_seqinfo
  // turns into nullopt.
  return parse_int(required_value(ini, key));
}

}  // namespace

Json SequenceInfo::to_json() const {
  Json record = Json::object();
  record["sequence_name"] = sequence_name;
  record["frame_rate"] = frame_rate;
  record["total_frames"] = total_frames;
  record["video_width"] = video_width;
  record["video_height"] = video_height;
  return record;
}

std::optional<SequenceInfo> parse_seqinfo(const std::string& seqinfo_path) {
  // Checked before reading so that a missing file gets its own message.
  if (!path_exists(seqinfo_path)) {
    log_error("Seqinfo file not found: %s", seqinfo_path);
    return std::nullopt;
  }
  try {
    std::string text;
    try {
      text = std::string(AnnotationText::read(seqinfo_path).text());
    } catch (const IoError&) {
      // Unreadable: read as empty, so the missing section is what is reported.
    }
    // An unreadable file parses as empty text, so the missing section is what the Error handler
    // reports.
    const IniFile ini = IniFile::parse(text);
    SequenceInfo info;
    // Keys are read in this order, and the first one missing is the only one reported.
    info.sequence_name = std::string(required_value(ini, "name"));
    info.frame_rate = required_integer(ini, "frameRate");
    info.total_frames = required_integer(ini, "seqLength");
    info.video_width = required_integer(ini, "imWidth");
    info.video_height = required_integer(ini, "imHeight");
    return info;
  } catch (const IniSyntaxError&) {
    // Caught first and rethrown so the broader Error handler below does not turn a syntax error
    // into nullopt; read_video reports it separately.
    throw;
  } catch (const Error& error) {
    log_error("Error parsing seqinfo file %s: %s", seqinfo_path, error.what());
    return std::nullopt;
  }
}

}  // namespace orvane_data_processing::format_readers::mot_track_import
