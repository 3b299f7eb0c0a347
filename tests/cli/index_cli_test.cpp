// Recording index packets on the command line: synth --index writes them, info reports
// them (text and JSON), and convert passes over them: the archives of a recording with
// an index are those of the same recording without one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ch10/naive_walk.h"
#include "ch10/recording_index.h"
#include "ch10/synthetic.h"
#include "common/test_files.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

TEST(IndexCli, SynthWritesTheIndexTheOptionsAskFor) {
  test::TempDir dir;
  const std::string path = dir.File("indexed.c10");
  int status = -1;
  const std::string output = RunCli("synth " + Quoted(path) +
                                        " --duration 7 --streams 2 --video 1 --bitrate 200000 "
                                        "--index --index-seconds 2",
                                    status);
  ASSERT_EQ(status, 0) << output;
  SynthOptions options;
  options.duration_seconds = 7;
  options.pcm.assign(2, SynthPcmStream{});
  options.pcm[0].bit_rate = options.pcm[1].bit_rate = 200'000;
  options.video.resize(1);
  options.index = true;
  options.index_seconds = 2;
  std::vector<std::uint8_t> expected;
  ASSERT_TRUE(GenerateSyntheticRecording(options, expected).ok);
  EXPECT_EQ(test::ReadWholeFile(path), expected);
  // Nodes before the time packets of seconds 2, 4 and 6 and at the end.
  EXPECT_NE(output.find("  index         channel 0: 4 node and 1 root index packets, "),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("a node every 2 s\n"), std::string::npos) << output;

  const std::string help = RunCli("synth --help", status);
  EXPECT_NE(help.find("--index "), std::string::npos) << help;
  EXPECT_NE(help.find("--index-seconds"), std::string::npos) << help;
  EXPECT_NE(RunCli("synth " + Quoted(path) + " --index --index-seconds 0", status)
                .find("index interval must be between 1 and 86400 seconds"),
            std::string::npos);
  EXPECT_NE(status, 0);
}

nlohmann::ordered_json InfoJson(const std::string& path) {
  int status = -1;
  const std::string output = RunCli("info " + Quoted(path) + " --json", status);
  EXPECT_EQ(status, 0) << output;
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(output, nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << output;
  return json;
}

TEST(IndexCli, InfoReportsTheIndex) {
  test::TempDir dir;
  SynthOptions options;
  options.duration_seconds = 5;
  options.index = true;
  const std::string indexed = dir.File("indexed.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, indexed).ok);
  options.index = false;
  const std::string plain = dir.File("plain.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, plain).ok);
  const RecordingIndexResult index = ReadRecordingIndex(indexed);
  ASSERT_EQ(index.status, IndexStatus::Found) << index.reason;
  const std::string root = std::to_string(index.index.root_offset());
  const std::string entries = std::to_string(index.index.entries.size());
  ASSERT_EQ(index.index.packets(), 6U);  // 5 nodes, 1 root

  int status = -1;
  std::string text = RunCli("info " + Quoted(indexed), status);
  EXPECT_EQ(status, 0);
  const std::string row =
      "Index packets   6 (root at offset " + root + ", " + entries + " node entries)\n";
  EXPECT_NE(text.find("End             end of file after the last whole packet\n" + row),
            std::string::npos)
      << text;
  text = RunCli("info " + Quoted(plain), status);
  EXPECT_NE(text.find("\nIndex packets   none\n"), std::string::npos) << text;

  const nlohmann::ordered_json found = InfoJson(indexed).at("index");
  EXPECT_EQ(found.at("status").get<std::string>(), "found");
  EXPECT_EQ(found.at("packets").get<double>(), 6);
  EXPECT_EQ(found.at("root_offset").get<double>(), static_cast<double>(index.index.root_offset()));
  EXPECT_EQ(found.at("node_entries").get<double>(), static_cast<double>(index.index.entries.size()));
  EXPECT_EQ(found.at("reason").get<std::string>(), "");
  EXPECT_EQ(found.at("bytes_read").get<double>(), static_cast<double>(index.bytes_read));
  EXPECT_EQ(found.at("text").get<std::string>(),
            "6 (root at offset " + root + ", " + entries + " node entries)");
  const nlohmann::ordered_json none = InfoJson(plain).at("index");
  EXPECT_EQ(none.at("status").get<std::string>(), "absent");
  EXPECT_EQ(none.at("packets").get<double>(), 0);
  EXPECT_TRUE(none.at("root_offset").is_null());
  EXPECT_NE(none.at("reason").get<std::string>().find("is not a root index packet"), std::string::npos);
  EXPECT_EQ(none.at("text").get<std::string>(), "none");
}

TEST(IndexCli, InfoOnRealRecordersIndexes) {
  if (!test::RecordingsAvailable()) GTEST_SKIP() << "sample recordings not found";
  const struct {
    const char* name;
    const char* status;
    const char* text;
  } cases[] = {
      {"discrete.c10", "refused",
       ", refused: root index packet at byte 51024: it names a node index packet at byte "
       "14140028, outside the file of 51096 bytes"},
      {"event.c10", "absent", ", not used: no whole packet ends at the end of the file"},
      {"sample.c10", "absent", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = test::RecordingPath(c.name);
    const test::NaiveWalk walk = test::WalkPacketLengths(test::ReadWholeFile(path));
    const std::int64_t packets = walk.per_type.count(0x03) != 0 ? walk.per_type.at(0x03) : 0;
    const nlohmann::ordered_json index = InfoJson(path).at("index");
    EXPECT_EQ(index.at("status").get<std::string>(), c.status);
    EXPECT_EQ(index.at("packets").get<double>(), static_cast<double>(packets));
    const std::string text = packets == 0 ? c.text : std::to_string(packets) + c.text;
    EXPECT_EQ(index.at("text").get<std::string>(), text);
  }
}

// What a conversion in `dir` wrote to dir/out, file by file, with the directory's own
// path (which the project file names) taken out. The log is left out: it holds times.
std::map<std::string, std::string> ConvertedFiles(const fs::path& dir) {
  std::map<std::string, std::string> files;
  const std::string own = dir.string();
  for (const fs::directory_entry& entry : fs::directory_iterator(dir / "out")) {
    if (entry.path().extension() == ".log") continue;
    std::string text = test::ReadTextFile(entry.path().string());
    for (std::size_t at = text.find(own); at != std::string::npos; at = text.find(own, at)) {
      text.replace(at, own.size(), "DIR");
    }
    files[entry.path().filename().string()] = text;
  }
  return files;
}

TEST(IndexCli, ConvertPassesOverTheIndex) {
  test::TempDir dir;
  SynthOptions options;
  options.duration_seconds = 4;
  options.pcm.assign(2, SynthPcmStream{});
  options.pcm[1].packing = SynthPacking::Packed;
  options.pcm[1].noise_bursts_per_second = 0;
  options.video.resize(1);
  options.max_payload_bytes = 4'096;  // index packets between the others, roots too
  for (const char* name : {"plain", "indexed"}) {
    options.index = std::string(name) == "indexed";
    fs::create_directories(dir.path() / name / "out");
    ASSERT_TRUE(WriteSyntheticRecording(options, (dir.path() / name / "rec.c10").string()).ok);
    test::ScopedCurrentDirectory current(dir.path() / name);
    int status = -1;
    const std::string output = RunCli("convert rec.c10 --project out/flight.prj", status);
    ASSERT_EQ(status, 0) << output;
  }
  const std::map<std::string, std::string> plain = ConvertedFiles(dir.path() / "plain");
  const std::map<std::string, std::string> indexed = ConvertedFiles(dir.path() / "indexed");
  // Three archives, three of each setup file, the project and the device configuration.
  EXPECT_EQ(plain.size(), 3U * 4 + 2);
  ASSERT_EQ(indexed.size(), plain.size());
  for (const auto& [name, bytes] : plain) {
    SCOPED_TRACE(name);
    EXPECT_GT(bytes.size(), 0U);
    ASSERT_EQ(indexed.count(name), 1U);
    EXPECT_TRUE(indexed.at(name) == bytes) << "the files differ";
  }
  EXPECT_EQ(plain.count("FLIGHT_STREAM_3.ARK"), 1U);
}

}  // namespace
}  // namespace tessel
