// The JSON text of the command line: escaping of hostile texts, numbers, both layouts,
// and the streamed array against the whole document.
#include "run/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace tessel {
namespace {

// The text of one scalar, without the document's line break.
std::string ScalarText(const Json& value) {
  std::string text = JsonText(value);
  EXPECT_EQ(text.back(), '\n');
  text.pop_back();
  return text;
}

struct StringCase {
  const char* name;
  std::string text;
  std::string written;
};

// Valid UTF-8 is kept, what JSON forbids is escaped, and each maximal sequence that is
// not UTF-8 becomes one U+FFFD.
TEST(JsonText, StringsAreEscapedAndInvalidUtf8Replaced) {
  const std::string fffd = "\xEF\xBF\xBD";
  const StringCase cases[] = {
      {"plain", "PCM-1 link", "\"PCM-1 link\""},
      {"empty", "", "\"\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"short escapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"other controls", std::string("\x01\x1F", 2), "\"\\u0001\\u001f\""},
      {"zero byte", std::string("a\0b", 3), "\"a\\u0000b\""},
      {"escape sequence of a terminal", "\x1B[2J", "\"\\u001b[2J\""},
      {"delete is not a control character to JSON", "\x7F", "\"\x7F\""},
      {"two-byte UTF-8", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"three-byte UTF-8", "\xE2\x82\xAC", "\"\xE2\x82\xAC\""},
      {"four-byte UTF-8", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"Latin-1 byte", "caf\xE9", "\"caf" + fffd + "\""},
      {"byte FF", "\xFF", "\"" + fffd + "\""},
      {"stray continuation", "\x80x", "\"" + fffd + "x\""},
      {"overlong slash", "\xC0\xAF", "\"" + fffd + fffd + "\""},
      {"surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
      {"cut short at the end", "\xE2\x82", "\"" + fffd + "\""},
      {"cut short by ASCII", "\xE2\x82Z", "\"" + fffd + "Z\""},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScalarText(c.text), c.written);
    EXPECT_EQ(ScalarText(c.text),
              Json(c.text).dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

// Every byte value, in every position a sequence can be cut: always one well-formed
// document that a strict reader takes, as member names too.
TEST(JsonText, AnyBytesGiveWellFormedJson) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (std::size_t start = 0; start < 8; ++start) {
    const std::string text = all.substr(start) + all;
    const Json document = {{text, text}};
    const auto read = nlohmann::json::parse(JsonText(document), nullptr, false);
    ASSERT_TRUE(read.is_object()) << start;
    EXPECT_TRUE(read.begin().value().is_string());
  }
}

TEST(JsonText, NumbersInTheShortestFormThatReadsBack) {
  const std::pair<Json, const char*> exact[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {86400.0, "86400"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {25099162.0, "25099162"},
      {100000.0, "1e+05"},
      {1e300, "1e+300"},
      {1.5e-7, "1.5e-07"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {std::uint8_t{1}, "1"},
      {true, "true"},
      {nullptr, "null"},
  };
  for (const auto& [value, text] : exact) EXPECT_EQ(ScalarText(value), text);
  for (double value : {1.0 / 3.0, 25099162.123456789, 60.122215999999995, 1e-300, 0.001}) {
    EXPECT_EQ(std::strtod(ScalarText(value).c_str(), nullptr), value);
  }
}

// A document with every kind of member, each container both empty and not.
Json Sample() {
  return {{"size", 1048576},
          {"name", "a\"b"},
          {"valid", true},
          {"none", nullptr},
          {"empty", Json::array()},
          {"rows", {{{"count", 4}, {"words", {"2301", "7000"}}}, -3}},
          {"list", {1, 2}},
          {"nothing", Json::object()},
          {"end", {{"reason", "complete"}}}};
}

TEST(JsonText, IndentedLayoutIsNlohmannsKeepingTheOrderAdded) {
  const Json document = Sample();
  EXPECT_EQ(JsonText(document),
            "{\n"
            "  \"size\": 1048576,\n"
            "  \"name\": \"a\\\"b\",\n"
            "  \"valid\": true,\n"
            "  \"none\": null,\n"
            "  \"empty\": [],\n"
            "  \"rows\": [\n"
            "    {\n"
            "      \"count\": 4,\n"
            "      \"words\": [\n"
            "        \"2301\",\n"
            "        \"7000\"\n"
            "      ]\n"
            "    },\n"
            "    -3\n"
            "  ],\n"
            "  \"list\": [\n"
            "    1,\n"
            "    2\n"
            "  ],\n"
            "  \"nothing\": {},\n"
            "  \"end\": {\n"
            "    \"reason\": \"complete\"\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(JsonText(document), document.dump(2) + "\n");
  EXPECT_EQ(JsonText(Json::object()), "{}\n");
}

TEST(JsonText, RowsLayoutPutsEachRowOnOneLine) {
  EXPECT_EQ(JsonText(Sample(), JsonLayout::Rows),
            "{\n"
            "  \"size\": 1048576,\n"
            "  \"name\": \"a\\\"b\",\n"
            "  \"valid\": true,\n"
            "  \"none\": null,\n"
            "  \"empty\": [],\n"
            "  \"rows\": [\n"
            "    {\"count\": 4, \"words\": [\"2301\", \"7000\"]},\n"
            "    -3\n"
            "  ],\n"
            "  \"list\": [1, 2],\n"
            "  \"nothing\": {},\n"
            "  \"end\": {\"reason\": \"complete\"}\n"
            "}\n");
}

// The streamed object is the whole document's text, however many elements there are
// and however many pieces the sink takes it in.
TEST(JsonArrayStream, WritesTheTextOfTheWholeDocument) {
  struct Case {
    const char* name;
    Json head;
    std::size_t elements;
  };
  const Case cases[] = {
      {"no elements", Sample(), 0},
      {"one element", Sample(), 1},
      {"many pieces", Sample(), 3000},
      {"empty head", Json::object(), 2},
  };
  for (const JsonLayout layout : {JsonLayout::Indented, JsonLayout::Rows}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Json whole = c.head;
      whole["frames"] = Json::array();
      std::vector<std::string> pieces;
      JsonArrayStream stream(c.head, "frames", layout,
                             [&pieces](std::string_view text) { pieces.emplace_back(text); });
      for (std::size_t i = 0; i < c.elements; ++i) {
        const Json element = {{"record", i}, {"time", "123:12:34:56.789012"}, {"words", {1, 2}}};
        stream.Add(element);
        whole["frames"].push_back(element);
      }
      stream.Finish();
      EXPECT_EQ(stream.count(), c.elements);
      std::string text;
      for (const std::string& piece : pieces) text += piece;
      EXPECT_EQ(text, JsonText(whole, layout));
      if (c.elements == 3000) {
        EXPECT_GT(pieces.size(), 2U);
      }
    }
  }
}

}  // namespace
}  // namespace tessel
