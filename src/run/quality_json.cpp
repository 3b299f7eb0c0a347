#include "run/quality_json.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "support/files.h"
#include "support/format.h"

namespace tessel {

namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

// --- Writing ---

ojson Number(double value) {
  return std::isfinite(value) ? ojson(value) : ojson(nullptr);
}

ojson Time(double seconds) {
  if (!std::isfinite(seconds)) return nullptr;
  ojson t = ojson::object();
  t["seconds"] = seconds;
  t["text"] = TimeOfYearText(seconds);
  return t;
}

template <typename T>
ojson Optional(const std::optional<T>& value) {
  return value ? ojson(*value) : ojson(nullptr);
}

ojson OptionalTime(const std::optional<double>& value) {
  return value ? Time(*value) : ojson(nullptr);
}

ojson RecordingJson(const RecordingQuality& r) {
  ojson j = ojson::object();
  j["file_bytes"] = r.file_bytes;
  j["first_time"] = OptionalTime(r.first_time);
  j["last_time"] = OptionalTime(r.last_time);
  j["year"] = Optional(r.year);
  j["bytes_skipped"] = r.bytes_skipped;
  j["skipped_ranges"] = r.skipped_ranges;
  ojson skipped = ojson::array();
  for (const SkippedRange& s : r.skipped) {
    ojson range = ojson::object();
    range["offset"] = s.offset;
    range["bytes"] = s.bytes;
    range["reason"] = s.reason;
    range["time_before"] = OptionalTime(s.time_before);
    range["time_after"] = OptionalTime(s.time_after);
    skipped.push_back(std::move(range));
  }
  j["skipped"] = std::move(skipped);
  j["bad_header_checksums"] = r.bad_header_checksums;
  j["bad_data_checksums"] = r.bad_data_checksums;
  ojson gaps = ojson::array();
  for (const SequenceGap& g : r.sequence_gaps) {
    ojson gap = ojson::object();
    gap["channel"] = g.channel;
    gap["gaps"] = g.gaps;
    gap["packets_missing"] = g.packets_missing;
    gaps.push_back(std::move(gap));
  }
  j["sequence_gaps"] = std::move(gaps);
  const TimePacketCounts& t = r.time_packets;
  ojson time = ojson::object();
  time["source_channel"] = Optional(t.source_channel);
  time["used"] = t.used;
  time["other_channels"] = t.other_channels;
  time["invalid"] = t.invalid;
  time["out_of_order"] = t.out_of_order;
  time["jumps"] = t.jumps;
  j["time_packets"] = std::move(time);
  return j;
}

ojson StreamJson(const StreamQuality& s) {
  ojson j = ojson::object();
  j["stream"] = s.stream;
  j["channel"] = s.channel;
  j["video"] = s.video;
  j["frame_period"] = Number(s.frame_period);
  j["frames"] = s.frames;
  j["locked"] = s.locked;
  j["lost"] = s.lost;
  j["missing"] = s.missing;
  j["missing_no_data"] = s.missing_no_data;
  j["not_written"] = s.not_written;
  j["sfid_errors"] = s.sfid_errors;
  j["dropouts"] = s.dropouts;
  j["percent_in_lock"] = Number(s.percent_in_lock);
  if (s.longest_dropout) {
    ojson d = ojson::object();
    d["from"] = Time(s.longest_dropout->from);
    d["to"] = Time(s.longest_dropout->to);
    d["seconds"] = Number(s.longest_dropout->seconds());
    d["missing"] = s.longest_dropout->missing;
    j["longest_dropout"] = std::move(d);
  } else {
    j["longest_dropout"] = nullptr;
  }
  ojson timeline = ojson::array();
  for (const TimelineInterval& i : s.timeline) {
    ojson interval = ojson::object();
    interval["state"] = std::string(TimelineStateName(i.state));
    interval["from"] = Time(i.from);
    interval["to"] = Time(i.to);
    interval["locked"] = i.locked;
    interval["lost"] = i.lost;
    timeline.push_back(std::move(interval));
  }
  j["timeline"] = std::move(timeline);
  j["timeline_merged"] = s.timeline_merged;
  return j;
}

// --- Reading ---

// Reads members one by one; the first fault is kept with the member's path and every
// later read fails.
class Reader {
 public:
  const std::string& error() const { return error_; }

  bool Fail(const std::string& path, const std::string& why) {
    if (error_.empty()) error_ = path + ": " + why;
    return false;
  }

  const json* Member(const json& object, const std::string& path, const char* key) {
    if (!error_.empty()) return nullptr;
    if (!object.is_object()) {
      Fail(path, "expected an object");
      return nullptr;
    }
    const auto it = object.find(key);
    if (it == object.end()) {
      Fail(path + "." + key, "missing");
      return nullptr;
    }
    return &*it;
  }

  template <typename Int>
  bool Integer(const json& object, const std::string& path, const char* key, Int& out,
               bool required = true) {
    if (!required && (!object.is_object() || !object.contains(key))) return error_.empty();
    const json* value = Member(object, path, key);
    if (value == nullptr) return false;
    const std::string where = path + "." + key;
    if (!value->is_number_integer()) return Fail(where, "expected a whole number");
    if (value->is_number_unsigned()) {
      const auto v = value->get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
        return Fail(where, "out of range");
      }
      out = static_cast<Int>(v);
      return true;
    }
    const auto v = value->get<std::int64_t>();
    if constexpr (std::is_unsigned_v<Int>) {
      if (v < 0) return Fail(where, "expected a whole number of 0 or more");
      if (static_cast<std::uint64_t>(v) > std::numeric_limits<Int>::max()) {
        return Fail(where, "out of range");
      }
    } else {
      if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max()) {
        return Fail(where, "out of range");
      }
    }
    out = static_cast<Int>(v);
    return true;
  }

  template <typename Int>
  bool OptionalInteger(const json& object, const std::string& path, const char* key,
                       std::optional<Int>& out) {
    const json* value = Member(object, path, key);
    if (value == nullptr) return false;
    if (value->is_null()) {
      out.reset();
      return true;
    }
    Int v{};
    if (!Integer(object, path, key, v)) return false;
    out = v;
    return true;
  }

  bool Real(const json& value, const std::string& where, double& out) {
    if (!error_.empty()) return false;
    if (!value.is_number()) return Fail(where, "expected a number");
    out = value.get<double>();
    if (!std::isfinite(out)) return Fail(where, "expected a finite number");
    return true;
  }

  bool Real(const json& object, const std::string& path, const char* key, double& out) {
    const json* value = Member(object, path, key);
    return value != nullptr && Real(*value, path + "." + key, out);
  }

  bool Bool(const json& object, const std::string& path, const char* key, bool& out) {
    const json* value = Member(object, path, key);
    if (value == nullptr) return false;
    if (!value->is_boolean()) return Fail(path + "." + key, "expected true or false");
    out = value->get<bool>();
    return true;
  }

  bool String(const json& object, const std::string& path, const char* key, std::string& out) {
    const json* value = Member(object, path, key);
    if (value == nullptr) return false;
    if (!value->is_string()) return Fail(path + "." + key, "expected a text");
    out = value->get<std::string>();
    return true;
  }

  // A time object; null allowed when `nullable`.
  bool Time(const json& object, const std::string& path, const char* key,
            std::optional<double>& out, bool nullable) {
    const json* value = Member(object, path, key);
    if (value == nullptr) return false;
    const std::string where = path + "." + key;
    if (value->is_null()) {
      if (!nullable) return Fail(where, "expected a time");
      out.reset();
      return true;
    }
    if (!value->is_object()) return Fail(where, "expected a time object or null");
    double seconds = 0.0;
    if (!Real(*value, where, "seconds", seconds)) return false;
    out = seconds;
    return true;
  }

  bool Time(const json& object, const std::string& path, const char* key, double& out) {
    std::optional<double> value;
    if (!Time(object, path, key, value, false)) return false;
    out = *value;
    return true;
  }

  // The array member `key`, each item read by `read(item, item_path)`.
  template <typename Read>
  bool Array(const json& object, const std::string& path, const char* key, Read read) {
    const json* value = Member(object, path, key);
    if (value == nullptr) return false;
    const std::string where = path + "." + key;
    if (!value->is_array()) return Fail(where, "expected an array");
    for (std::size_t i = 0; i < value->size(); ++i) {
      if (!read((*value)[i], where + "[" + std::to_string(i) + "]")) return false;
    }
    return true;
  }

 private:
  std::string error_;
};

bool ReadRecording(Reader& in, const json& j, const std::string& p, RecordingQuality& r) {
  in.Integer(j, p, "file_bytes", r.file_bytes);
  in.Time(j, p, "first_time", r.first_time, true);
  in.Time(j, p, "last_time", r.last_time, true);
  in.OptionalInteger(j, p, "year", r.year);
  in.Integer(j, p, "bytes_skipped", r.bytes_skipped);
  in.Integer(j, p, "skipped_ranges", r.skipped_ranges);
  in.Array(j, p, "skipped", [&](const json& item, const std::string& ip) {
    SkippedRange s;
    in.Integer(item, ip, "offset", s.offset);
    in.Integer(item, ip, "bytes", s.bytes);
    in.String(item, ip, "reason", s.reason);
    in.Time(item, ip, "time_before", s.time_before, true);
    in.Time(item, ip, "time_after", s.time_after, true);
    r.skipped.push_back(std::move(s));
    return in.error().empty();
  });
  in.Integer(j, p, "bad_header_checksums", r.bad_header_checksums);
  in.Integer(j, p, "bad_data_checksums", r.bad_data_checksums);
  in.Array(j, p, "sequence_gaps", [&](const json& item, const std::string& ip) {
    SequenceGap g;
    in.Integer(item, ip, "channel", g.channel);
    in.Integer(item, ip, "gaps", g.gaps);
    in.Integer(item, ip, "packets_missing", g.packets_missing);
    r.sequence_gaps.push_back(g);
    return in.error().empty();
  });
  if (const json* t = in.Member(j, p, "time_packets")) {
    const std::string tp = p + ".time_packets";
    TimePacketCounts& c = r.time_packets;
    in.OptionalInteger(*t, tp, "source_channel", c.source_channel);
    in.Integer(*t, tp, "used", c.used);
    in.Integer(*t, tp, "other_channels", c.other_channels);
    in.Integer(*t, tp, "invalid", c.invalid);
    in.Integer(*t, tp, "out_of_order", c.out_of_order);
    in.Integer(*t, tp, "jumps", c.jumps);
  }
  return in.error().empty();
}

bool ReadInterval(Reader& in, const json& j, const std::string& p, TimelineInterval& i) {
  std::string state;
  if (in.String(j, p, "state", state)) {
    const std::optional<TimelineState> value = TimelineStateFromName(state);
    if (!value) return in.Fail(p + ".state", "expected lock, lost, no_data or mixed");
    i.state = *value;
  }
  in.Time(j, p, "from", i.from);
  in.Time(j, p, "to", i.to);
  in.Integer(j, p, "locked", i.locked);
  in.Integer(j, p, "lost", i.lost);
  if (in.error().empty() && i.to < i.from) return in.Fail(p, "ends before it starts");
  return in.error().empty();
}

bool ReadStream(Reader& in, const json& j, const std::string& p, StreamQuality& s) {
  in.Integer(j, p, "stream", s.stream);
  in.Integer(j, p, "channel", s.channel);
  in.Bool(j, p, "video", s.video);
  in.Real(j, p, "frame_period", s.frame_period);
  in.Integer(j, p, "frames", s.frames);
  in.Integer(j, p, "locked", s.locked);
  in.Integer(j, p, "lost", s.lost);
  in.Integer(j, p, "missing", s.missing);
  in.Integer(j, p, "missing_no_data", s.missing_no_data, false);
  in.Integer(j, p, "not_written", s.not_written);
  in.Integer(j, p, "sfid_errors", s.sfid_errors);
  in.Integer(j, p, "dropouts", s.dropouts, false);
  in.Real(j, p, "percent_in_lock", s.percent_in_lock);
  if (const json* d = in.Member(j, p, "longest_dropout"); d != nullptr && !d->is_null()) {
    const std::string dp = p + ".longest_dropout";
    Dropout dropout;
    in.Time(*d, dp, "from", dropout.from);
    in.Time(*d, dp, "to", dropout.to);
    in.Integer(*d, dp, "missing", dropout.missing, false);
    s.longest_dropout = dropout;
  }
  in.Array(j, p, "timeline", [&](const json& item, const std::string& ip) {
    TimelineInterval interval;
    if (!ReadInterval(in, item, ip, interval)) return false;
    s.timeline.push_back(interval);
    return true;
  });
  in.Bool(j, p, "timeline_merged", s.timeline_merged);
  return in.error().empty();
}

// Thrown by the parser's callback to stop at nesting no run summary has.
struct TooDeep {};

}  // namespace

nlohmann::ordered_json QualityToJson(const QualityRecord& record) {
  ojson j = ojson::object();
  j["recording"] = RecordingJson(record.recording);
  ojson streams = ojson::array();
  for (const StreamQuality& s : record.streams) streams.push_back(StreamJson(s));
  j["streams"] = std::move(streams);
  return j;
}

std::string QualityJsonText(const QualityRecord& record, int indent) {
  return QualityToJson(record).dump(indent, ' ', false, ojson::error_handler_t::replace);
}

QualityReadResult QualityFromJson(const nlohmann::json& quality) {
  QualityReadResult result;
  Reader in;
  if (!quality.is_object()) {
    in.Fail("quality", "expected an object");
  } else if (const json* r = in.Member(quality, "quality", "recording")) {
    ReadRecording(in, *r, "quality.recording", result.record.recording);
    in.Array(quality, "quality", "streams", [&](const json& item, const std::string& ip) {
      StreamQuality s;
      if (!ReadStream(in, item, ip, s)) return false;
      result.record.streams.push_back(std::move(s));
      return true;
    });
  }
  result.error = in.error();
  if (!result.ok()) result.record = {};
  return result;
}

QualityReadResult ReadRunQuality(std::string_view text) {
  QualityReadResult result;
  json run;
  try {
    run = json::parse(text.begin(), text.end(), [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxRunJsonDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    result.error = "not JSON: nested deeper than " + std::to_string(kMaxRunJsonDepth) + " levels";
    return result;
  } catch (const json::exception& e) {
    // The library's message after its "[json.exception.…] " tag.
    std::string why = e.what();
    if (const auto end = why.find("] "); why.rfind("[json.exception", 0) == 0 && end != std::string::npos) {
      why.erase(0, end + 2);
    }
    result.error = "not JSON: " + why;
    return result;
  }
  if (!run.is_object()) {
    result.error = "no quality record: not a run summary (expected an object)";
    return result;
  }
  const auto quality = run.find("quality");
  if (quality == run.end() || quality->is_null()) {
    result.error = "no quality record: the summary has no \"quality\" object";
    return result;
  }
  result = QualityFromJson(*quality);
  if (!result.ok()) result.error = "no quality record: " + result.error;
  return result;
}

QualityReadResult ReadRunQualityFile(const std::string& path) {
  QualityReadResult result;
  InputFile file;
  if (!file.Open(path)) {
    result.error = "cannot read " + path + ": " + SystemErrorText(file.last_errno());
    return result;
  }
  const std::int64_t size = file.Size();
  if (size < 0) {
    result.error = "cannot read " + path + ": " + SystemErrorText(file.last_errno());
    return result;
  }
  if (size > kMaxRunJsonBytes) {
    result.error = path + " is not a run summary: " + std::to_string(size) +
                   " bytes, more than a summary holds";
    return result;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  std::int64_t got = 0;
  while (got < size) {
    const std::int64_t n = file.Read(text.data() + got, static_cast<std::size_t>(size - got));
    if (n < 0) {
      result.error = "cannot read " + path + ": " + SystemErrorText(file.last_errno());
      return result;
    }
    if (n == 0) break;
    got += n;
  }
  text.resize(static_cast<std::size_t>(got));
  result = ReadRunQuality(text);
  if (!result.ok()) {
    // "not JSON: …" becomes "F is not JSON: …", "no quality record: …" "F has no …".
    if (result.error.rfind("not JSON: ", 0) == 0) {
      result.error = path + " is " + result.error;
    } else {
      result.error = path + " has " + result.error;
    }
  }
  return result;
}

}  // namespace tessel
