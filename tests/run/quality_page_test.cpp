// The HTML quality page read back from its text: each stream's rectangles with their
// states, times and colours, the figures, the recording's damage, the escaping of
// every text from the record, and a page written whole or not at all.
#include "run/quality_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/quality_sample.h"
#include "common/test_files.h"
#include "run/timeline_drawing.h"
#include "support/files.h"
#include "support/format.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Attributes = std::map<std::string, std::string>;

// One tag of the page: its name and its attributes (valueless ones map to "").
struct Tag {
  std::string name;
  std::string text;  // the whole tag, for messages
  Attributes attributes;
};

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '!'; }

// Every tag of the page in order, opening and closing; the page escapes '<' in its
// texts, so each '<' followed by a name (after an optional '/') opens a tag. An
// attribute's value is quoted or runs to the next blank.
std::vector<Tag> Tags(const std::string& html) {
  std::vector<Tag> tags;
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    std::size_t p = at + 1;
    if (p < html.size() && html[p] == '/') ++p;
    if (p >= html.size() || !IsNameChar(html[p])) continue;
    const std::size_t end = html.find('>', p);
    if (end == std::string::npos) break;
    Tag tag;
    tag.text = html.substr(at, end + 1 - at);
    while (p < end && IsNameChar(html[p])) tag.name += html[p++];
    while (p < end) {
      while (p < end && std::isspace(static_cast<unsigned char>(html[p])) != 0) ++p;
      std::string key;
      while (p < end && html[p] != '=' && std::isspace(static_cast<unsigned char>(html[p])) == 0)
        key += html[p++];
      std::string value;
      if (p < end && html[p] == '=') {
        ++p;
        const bool quoted = p < end && html[p] == '"';
        const std::size_t stop =
            quoted ? html.find('"', p + 1) : html.find_first_of(" \t\n>", p);
        value = html.substr(p + (quoted ? 1 : 0), std::min(stop, end) - p - (quoted ? 1 : 0));
        p = std::min(stop, end) + (quoted ? 1 : 0);
      }
      if (!key.empty()) tag.attributes[key] = value;
    }
    tags.push_back(std::move(tag));
  }
  return tags;
}

// The attributes of every element `<tag class="cls" ...>` in order.
std::vector<Attributes> Elements(const std::string& html, const std::string& tag,
                                 const std::string& cls) {
  std::vector<Attributes> found;
  for (const Tag& t : Tags(html)) {
    const auto it = t.attributes.find("class");
    if (t.name == tag && it != t.attributes.end() && it->second == cls) found.push_back(t.attributes);
  }
  return found;
}

// The part of the page for stream `n`.
std::string StreamPart(const std::string& html, int n) {
  const std::size_t from = html.find("<div class=\"stream\" id=\"stream-" + std::to_string(n));
  const std::size_t to = html.find("<div class=\"stream\"", from + 1);
  const std::size_t end = to == std::string::npos ? html.find("<h2>Recording") : to;
  return from == std::string::npos ? std::string() : html.substr(from, end - from);
}

TEST(QualityPage, EachStretchIsARectangleWithItsTimesAndColour) {
  const QualityRecord record = test::SampleQualityRecord();
  const std::string html = QualityPageHtml(record, "flight.c10");
  const std::string first = StreamPart(html, 1);
  const std::vector<Attributes> rects = Elements(first, "rect", "interval");
  ASSERT_EQ(rects.size(), record.streams[0].timeline.size());

  struct Expected {
    std::string state;
    double from;
    double to;
    std::string fill;
  };
  // Drawn lock first, then no data, then lost; x over 760 pixels for 120 s.
  const std::vector<Expected> expected = {
      {"lock", test::kSampleStart, test::kSampleBurstFrom, "#2e9e44"},
      {"lock", test::kSampleBurstTo, test::kSampleGapFrom, "#2e9e44"},
      {"lock", test::kSampleGapTo, test::kSampleEnd, "#2e9e44"},
      {"no_data", test::kSampleGapFrom, test::kSampleGapTo, "#9e9e9e"},
      {"lost", test::kSampleBurstFrom, test::kSampleBurstTo, "#d62728"},
  };
  ASSERT_EQ(rects.size(), expected.size());
  for (std::size_t i = 0; i < rects.size(); ++i) {
    SCOPED_TRACE(i);
    const Attributes& r = rects[i];
    EXPECT_EQ(r.at("data-state"), expected[i].state);
    EXPECT_NEAR(std::stod(r.at("data-from")), expected[i].from, 1e-6);
    EXPECT_NEAR(std::stod(r.at("data-to")), expected[i].to, 1e-6);
    EXPECT_EQ(r.at("fill"), expected[i].fill);
    const double x = (expected[i].from - test::kSampleStart) / 120.0 * kPageTrackWidth;
    EXPECT_NEAR(std::stod(r.at("x")), x, 0.006);
    const double width = (expected[i].to - expected[i].from) / 120.0 * kPageTrackWidth;
    EXPECT_NEAR(std::stod(r.at("width")), std::max(width, 1.0), 0.006);
  }
  EXPECT_NE(first.find("<title>lost 100:01:00:30.000000 to 100:01:00:30.200000: 0 locked, "
                       "200 missing</title>"),
            std::string::npos);

  // Stream 2: no data until 5 s in, then merged stretches.
  const std::vector<Attributes> second = Elements(StreamPart(html, 2), "rect", "interval");
  ASSERT_GE(second.size(), 3U);
  int mixed = 0;
  for (const Attributes& r : second) mixed += r.at("data-state") == "mixed" ? 1 : 0;
  EXPECT_GT(mixed, 0);
  const auto no_data = std::find_if(second.begin(), second.end(), [](const Attributes& r) {
    return r.at("data-state") == "no_data";
  });
  ASSERT_NE(no_data, second.end());
  EXPECT_NEAR(std::stod(no_data->at("data-from")), test::kSampleStart, 1e-6);
  EXPECT_NEAR(std::stod(no_data->at("data-to")), test::kSampleStart + 5.0, 1e-6);
  EXPECT_NE(StreamPart(html, 2).find("Short stretches are merged"), std::string::npos);
  EXPECT_EQ(first.find("Short stretches are merged"), std::string::npos);
}

TEST(QualityPage, FiguresStandBesideEachTimeline) {
  const QualityRecord record = test::SampleQualityRecord();
  const std::string html = QualityPageHtml(record, "flight.c10");
  const std::string first = StreamPart(html, 1);
  for (const char* row : {
           "<h3>Stream 1 - channel 2 PCM</h3>",
           "<tr><th>Frames</th><td>120020</td></tr>",
           "<tr><th>Locked</th><td>114800</td></tr>",
           "<tr><th>Lost</th><td>230</td></tr>",
           "<tr><th>Missing</th><td>5200 (5000 without data)</td></tr>",
           "<tr><th>Not written</th><td>7</td></tr>",
           "<tr><th>In lock</th><td>99.83 %</td></tr>",
           "<tr><th>Longest dropout</th><td>5.000000 s at 100:01:01:00.000000</td></tr>",
           "<tr><th>SFID errors</th><td>0</td></tr>",
       }) {
    EXPECT_NE(first.find(row), std::string::npos) << row;
  }
  EXPECT_NE(StreamPart(html, 2).find("<tr><th>In lock</th><td>99.13 %</td></tr>"),
            std::string::npos);
  // The axis under each timeline: its first and last time.
  EXPECT_NE(first.find(">100:01:00:00.000000</text>"), std::string::npos);
  EXPECT_NE(first.find(">100:01:02:00.000000</text>"), std::string::npos);
}

TEST(QualityPage, TheRecordingsDamageIsListed) {
  const QualityRecord record = test::SampleQualityRecord();
  const std::string html = QualityPageHtml(record, "flight.c10");
  for (const char* row : {
           "<tr><th>File size</th><td>50000000 bytes</td></tr>",
           "<tr><th>Year</th><td>2026</td></tr>",
           "<tr><th>Bytes skipped</th><td>4096</td></tr>",
           "<tr><th>Skipped ranges</th><td>1</td></tr>",
           "<tr><th>Bad header checksums</th><td>3</td></tr>",
           "<tr><th>Bad data checksums</th><td>1</td></tr>",
           "<tr><th>Time packets used</th><td>120 (channel 1)</td></tr>",
           "<tr><th>Time packets of other channels</th><td>2</td></tr>",
           "<tr><th>Invalid time packets</th><td>1</td></tr>",
           "<tr><td>12345600</td><td>4096</td><td>bad header checksum &lt;0x1234&gt; &amp; "
           "&quot;sync&quot;</td><td>100:01:00:29.990000</td><td>100:01:00:30.010000</td></tr>",
           "<tr><td>2</td><td>1</td><td>4</td></tr>",
       }) {
    EXPECT_NE(html.find(row), std::string::npos) << row;
  }
  // The skipped range is marked on every stream's timeline at its times.
  for (int n : {1, 2}) {
    const std::vector<Attributes> marks = Elements(StreamPart(html, n), "rect", "skip");
    ASSERT_EQ(marks.size(), 1U) << n;
    EXPECT_NEAR(std::stod(marks[0].at("x")), 29.99 / 120.0 * kPageTrackWidth, 0.006);
    EXPECT_EQ(marks[0].at("fill"), "#202020");
  }
}

TEST(QualityPage, EveryTextFromTheRecordIsEscapedAndNothingIsFetched) {
  QualityRecord record = test::SampleQualityRecord();
  record.recording.skipped[0].reason = "<script>alert(1)</script><img src=x onerror=y>";
  const std::string html = QualityPageHtml(record, "\"><script src=http://x/></script>");
  // Only the page's own elements, none that runs or fetches anything.
  const std::set<std::string> allowed = {"!DOCTYPE", "html", "head", "meta", "title", "style",
                                         "body", "h1", "h2", "h3", "p", "span", "i", "div",
                                         "svg", "rect", "line", "text", "table", "tr", "th", "td"};
  const std::vector<Tag> tags = Tags(html);
  ASSERT_GT(tags.size(), 20U);
  for (const Tag& tag : tags) {
    EXPECT_EQ(allowed.count(tag.name), 1U) << tag.text;
    for (const auto& [key, value] : tag.attributes) {
      EXPECT_TRUE(key != "src" && key != "href" && key.rfind("on", 0) != 0) << tag.text;
    }
  }
  EXPECT_EQ(html.find("url("), std::string::npos);
  EXPECT_EQ(html.find("@import"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("<title>Data quality: &quot;&gt;&lt;script src=http"), std::string::npos);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0U);
  EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
}

TEST(QualityPage, HtmlEscapeReplacesWhatIsNotText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
      {"tab\tline\n", "tab\tline\n"},
      {std::string("nul\0bell\a", 9), "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBD"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"cut \xC3", "cut \xEF\xBF\xBD"},
      {"latin \xE9t\xE9", "latin \xEF\xBF\xBDt\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(HtmlEscape(text), escaped) << text;
}

TEST(QualityPage, ARecordWithoutTimesStillGivesItsFigures) {
  QualityRecord record;
  StreamQuality stream;
  stream.stream = 1;
  stream.channel = 4;
  stream.video = true;
  stream.frames = 10;
  record.streams.push_back(stream);
  const std::string html = QualityPageHtml(record, "x");
  EXPECT_NE(html.find("No time known: no timeline to draw."), std::string::npos);
  EXPECT_NE(html.find("<h3>Stream 1 - channel 4 video</h3>"), std::string::npos);
  EXPECT_NE(html.find("<tr><th>Frames</th><td>10</td></tr>"), std::string::npos);
  EXPECT_EQ(html.find("<svg"), std::string::npos);
  EXPECT_NE(QualityPageHtml(QualityRecord{}, "x").find("No stream was converted."),
            std::string::npos);
}

TEST(QualityPage, ThePageIsWrittenWholeOrNotAtAll) {
  test::TempDir dir;
  const QualityRecord record = test::SampleQualityRecord();
  const std::string path = dir.File("report.html");
  EXPECT_EQ(WriteQualityPage(record, "flight.c10", path), "");
  EXPECT_EQ(test::ReadTextFile(path), QualityPageHtml(record, "flight.c10"));

  // A full disk: the earlier page stays as it was and no temporary is left.
  SetWriteFaultForTesting(100, ENOSPC);
  QualityRecord other = record;
  other.streams.pop_back();
  const std::string error = WriteQualityPage(other, "flight.c10", path);
  SetWriteFaultForTesting(-1, 0);
  EXPECT_EQ(error, "cannot write " + path + ": " + SystemErrorText(ENOSPC));
  EXPECT_EQ(test::ReadTextFile(path), QualityPageHtml(record, "flight.c10"));

  const std::string nowhere = dir.File("missing/report.html");
  EXPECT_EQ(WriteQualityPage(record, "x", nowhere).rfind("cannot create " + nowhere + ": ", 0), 0U);
  const std::string directory = dir.File("taken");
  fs::create_directory(directory);
  EXPECT_EQ(WriteQualityPage(record, "x", directory).rfind("cannot write " + directory + ": ", 0),
            0U);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"report.html", "taken"}));
}

}  // namespace
}  // namespace tessel
