#include "run/json_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace tessel {

namespace {

constexpr int kIndent = 2;
// Text held by JsonArrayStream before it is handed to the sink.
constexpr std::size_t kStreamPieceBytes = 64 * 1024;

void AppendNewLine(std::string& out, std::size_t depth) {
  out += '\n';
  out.append(depth * kIndent, ' ');
}

template <typename Number>
void AppendNumber(std::string& out, Number value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

void AppendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  AppendNumber(out, value);
}

// Printable ASCII without quote or backslash: what nlohmann writes between the quotes
// unchanged. Most texts are; they skip the serializer, which costs a few allocations.
bool WrittenAsIs(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

void AppendString(std::string& out, std::string_view text) {
  if (!WrittenAsIs(text)) {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// A string, number, boolean or null as nlohmann writes it (doubles aside).
void AppendScalar(std::string& out, const Json& value) {
  if (value.is_number_float()) {
    AppendDouble(out, value.get<double>());
  } else if (value.is_number_unsigned()) {
    AppendNumber(out, value.get<std::uint64_t>());
  } else if (value.is_number_integer()) {
    AppendNumber(out, value.get<std::int64_t>());
  } else if (value.is_boolean()) {
    out += value.get<bool>() ? "true" : "false";
  } else if (value.is_string()) {
    AppendString(out, value.get_ref<const std::string&>());
  } else {
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

void AppendKey(std::string& out, std::string_view key) {
  AppendString(out, key);
  out += ": ";
}

bool HoldsContainers(const Json& array) {
  for (const Json& element : array) {
    if (element.is_structured()) return true;
  }
  return false;
}

// Whether the non-empty container `value` at nesting level `depth` puts its members or
// elements on lines of their own (else it is written on one line).
bool BreaksLines(const Json& value, std::size_t depth, JsonLayout layout) {
  if (layout == JsonLayout::Indented || depth == 0) return true;
  return depth == 1 && value.is_array() && HoldsContainers(value);
}

// `value` as it stands at nesting level `depth` (its first line already placed).
void AppendValue(std::string& out, const Json& value, std::size_t depth, JsonLayout layout) {
  if (!value.is_structured()) {
    AppendScalar(out, value);
    return;
  }
  const bool object = value.is_object();
  out += object ? '{' : '[';
  if (!value.empty()) {
    const bool lines = BreaksLines(value, depth, layout);
    bool first = true;
    for (const auto& item : value.items()) {
      if (!first) out += lines ? "," : ", ";
      first = false;
      if (lines) AppendNewLine(out, depth + 1);
      if (object) AppendKey(out, item.key());
      AppendValue(out, item.value(), depth + 1, layout);
    }
    if (lines) AppendNewLine(out, depth);
  }
  out += object ? '}' : ']';
}

}  // namespace

std::string JsonText(const Json& value, JsonLayout layout) {
  std::string out;
  AppendValue(out, value, 0, layout);
  out += '\n';
  return out;
}

JsonArrayStream::JsonArrayStream(const Json& head, std::string_view key, JsonLayout layout,
                                 Sink sink)
    : layout_(layout), sink_(std::move(sink)) {
  pending_ = "{";
  if (head.is_object()) {
    for (const auto& member : head.items()) {
      AppendNewLine(pending_, 1);
      AppendKey(pending_, member.key());
      AppendValue(pending_, member.value(), 1, layout_);
      pending_ += ',';
    }
  }
  AppendNewLine(pending_, 1);
  AppendKey(pending_, key);
  pending_ += '[';
}

void JsonArrayStream::Add(const Json& element) {
  if (count_ > 0) pending_ += ',';
  AppendNewLine(pending_, 2);
  AppendValue(pending_, element, 2, layout_);
  ++count_;
  FlushIfFull();
}

void JsonArrayStream::Finish() {
  if (count_ > 0) AppendNewLine(pending_, 1);
  pending_ += "]\n}\n";
  sink_(pending_);
  pending_.clear();
}

void JsonArrayStream::FlushIfFull() {
  if (pending_.size() < kStreamPieceBytes) return;
  sink_(pending_);
  pending_.clear();
}

}  // namespace tessel
