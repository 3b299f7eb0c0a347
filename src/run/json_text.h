// The text of the command line's JSON documents, built as nlohmann-json values.
//
// Layout: two spaces per nesting level, "key": value, one member or element per line,
// empty containers as {} and [], members in the order they were added; a document
// ends with a line break. Scripts grep this text (`"status": "partial"`), so it stays
// the same from release to release. The rows layout keeps long lists short: the top
// object's members, and the elements of its arrays of objects or arrays, each on one
// line of their own ({"name": "Start Time", "value": "..."}), everything else inline.
//
// Strings: valid UTF-8 is written as given; quotes, backslashes and control characters
// are escaped; bytes that are not valid UTF-8 (texts from damaged or hostile files, file
// names in another encoding) are written as U+FFFD, the replacement character, one for
// each maximal invalid sequence, so the document is always valid UTF-8.
//
// Numbers: integers in full; doubles in the shortest form that reads back as the same
// double (std::to_chars: 0.5, 86400, 1e+05), NaN and infinities as null. Doubles and
// the rows layout are why the text is laid out here and not by nlohmann's dump(), which
// writes 86400.0 and has no rows layout; every scalar else is nlohmann's own text.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tessel {

// A JSON value whose object members keep the order they were added in.
using Json = nlohmann::ordered_json;

enum class JsonLayout { Indented, Rows };

// The document text of `value`, ending with a line break.
std::string JsonText(const Json& value, JsonLayout layout = JsonLayout::Indented);

// Writes one object whose last member is an array of any length element by element, so
// that the array is never held whole; the text is JsonText of the whole object (in the
// rows layout, when the elements are objects or arrays). Text is handed to the sink in
// pieces of some 64 KiB.
class JsonArrayStream {
 public:
  using Sink = std::function<void(std::string_view)>;

  // Starts the object with `head`'s members (an object) and opens the array `key`.
  JsonArrayStream(const Json& head, std::string_view key, JsonLayout layout, Sink sink);

  // Appends one element to the array.
  void Add(const Json& element);
  // Closes the array and the object and hands over the rest of the text; called once.
  void Finish();

  std::size_t count() const { return count_; }

 private:
  void FlushIfFull();

  JsonLayout layout_;
  Sink sink_;
  std::string pending_;
  std::size_t count_ = 0;
};

}  // namespace tessel
