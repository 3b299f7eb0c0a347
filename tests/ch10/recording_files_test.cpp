// Several files as one byte stream: reads and seeks across the files' ends give the
// bytes of the files put together, the same file twice is refused, and the file reader
// walks a recording cut into files as the uncut one (a cut inside a packet is damage).
#include "ch10/recording_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ch10/file_reader.h"
#include "ch10/naive_walk.h"
#include "ch10/synthetic.h"
#include "common/test_files.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Counting(std::size_t size, std::uint8_t start) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(start + i * 7);
  return bytes;
}

TEST(RecordingFiles, ReadsAcrossTheFilesAsOneStream) {
  test::TempDir dir;
  const std::vector<std::vector<std::uint8_t>> parts = {Counting(1000, 1), {}, Counting(17, 2),
                                                        Counting(5000, 3)};
  std::vector<std::string> paths;
  std::vector<std::uint8_t> whole;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    paths.push_back(dir.File("part" + std::to_string(i)));
    test::WriteWholeFile(paths.back(), parts[i]);
    whole.insert(whole.end(), parts[i].begin(), parts[i].end());
  }
  RecordingFiles files;
  ASSERT_TRUE(files.Open(paths).ok());
  EXPECT_EQ(files.Size(), static_cast<std::int64_t>(whole.size()));
  EXPECT_EQ(files.parts()[3].start, 1017);
  EXPECT_EQ(files.PartAt(999), 0u);
  EXPECT_EQ(files.PartAt(1000), 2u);  // the empty file holds no byte
  EXPECT_EQ(files.PartAt(1017), 3u);
  const struct {
    std::int64_t at;
    std::size_t count;
  } reads[] = {{0, 10}, {990, 20}, {995, 100}, {1016, 1}, {0, 8000}, {6000, 100}, {6017, 5}};
  std::int64_t read_total = 0;
  for (const auto& r : reads) {
    SCOPED_TRACE(r.at);
    ASSERT_EQ(files.Seek(SeekOrigin::Begin, r.at), r.at);
    std::vector<std::uint8_t> got(r.count);
    const std::int64_t n = files.Read(got.data(), got.size());
    const auto expected_n = std::min<std::int64_t>(static_cast<std::int64_t>(r.count),
                                                   static_cast<std::int64_t>(whole.size()) - r.at);
    ASSERT_EQ(n, expected_n);
    read_total += n;
    got.resize(static_cast<std::size_t>(n));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + r.at));
    EXPECT_EQ(files.Position(), r.at + n);
  }
  EXPECT_EQ(files.bytes_read(), read_total);
  EXPECT_EQ(files.Seek(SeekOrigin::Begin, files.Size() + 1), -1);
  EXPECT_EQ(files.Seek(SeekOrigin::End, -6), files.Size() - 6);
}

TEST(RecordingFiles, RefusesWhatIsNotOneListOfFiles) {
  test::TempDir dir;
  test::WriteWholeFile(dir.File("a.c10"), Counting(100, 0));
  test::WriteWholeFile(dir.File("b.c10"), Counting(100, 1));
  fs::create_symlink(dir.File("a.c10"), dir.File("link.c10"));
  fs::create_directories(dir.path() / "sub");
  const struct {
    std::vector<std::string> names;
    const char* reason;
  } cases[] = {
      {{}, "no recording given"},
      {{"a.c10", "missing.c10"}, "cannot open "},
      {{"a.c10", "sub"}, "cannot open "},
      {{"a.c10", "b.c10", "a.c10"}, "a.c10 is given twice (as "},
      {{"a.c10", "link.c10"}, "link.c10 is given twice (as "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> paths;
    for (const std::string& name : c.names) paths.push_back(dir.File(name));
    SCOPED_TRACE(c.reason);
    RecordingFiles files;
    const Status opened = files.Open(paths);
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.reason.find(c.reason), std::string::npos) << opened.reason;
    EXPECT_FALSE(files.is_open());
  }
}

struct Walked {
  std::int64_t packets = 0;
  RecordingDamage damage;
  RecordingEnd end = RecordingEnd::NotOpened;
};

Walked Walk(const std::vector<std::string>& paths) {
  filereaderclass reader;
  EXPECT_TRUE(reader.Open(paths).ok());
  std::uint32_t length = 0;
  int kind = 0;
  while (!reader.NextPacket(length, kind)) {
  }
  return {reader.PacketsRead(), reader.Damage(), reader.End().reason};
}

TEST(RecordingFiles, TheReaderWalksARecordingCutIntoFilesAsTheUncutOne) {
  test::TempDir dir;
  SynthOptions options;
  options.duration_seconds = 3;
  const std::string whole = dir.File("whole.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, whole).ok);
  const std::vector<std::uint8_t> bytes = test::ReadWholeFile(whole);
  std::vector<std::size_t> packets;
  for (std::size_t at = 0; at + 24 <= bytes.size(); at += test::LeU32(bytes, at + 4))
    packets.push_back(at);
  const auto write = [&](const std::string& name, std::size_t from, std::size_t to) {
    test::WriteWholeFile(dir.File(name),
                         {bytes.begin() + static_cast<std::ptrdiff_t>(from),
                          bytes.begin() + static_cast<std::ptrdiff_t>(to)});
    return dir.File(name);
  };
  const Walked uncut = Walk({whole});
  ASSERT_EQ(uncut.end, RecordingEnd::Complete);

  const std::size_t a = packets[packets.size() / 3];
  // A packet split between two files is read whole.
  const std::size_t b = packets[packets.size() * 2 / 3] + 30;
  const Walked cut = Walk({write("1.c10", 0, a), write("2.c10", a, b),
                           write("3.c10", b, bytes.size())});
  EXPECT_EQ(cut.packets, uncut.packets);
  EXPECT_EQ(cut.damage.bytes_skipped, 0);
  EXPECT_EQ(cut.end, RecordingEnd::Complete);

  // The first file ends inside a packet that the second does not continue.
  const std::size_t m = packets.size() / 2;
  const Walked damaged =
      Walk({write("4.c10", 0, packets[m] + 100), write("5.c10", packets[m + 1], bytes.size())});
  EXPECT_GT(damaged.damage.bytes_skipped, 0);
  EXPECT_EQ(damaged.damage.skipped_places, 1);
  EXPECT_LT(damaged.packets, uncut.packets);
  EXPECT_GE(damaged.packets, uncut.packets - 2);
}

TEST(RecordingFiles, TheReaderStartsWhereItIsTold) {
  test::TempDir dir;
  SynthOptions options;
  options.duration_seconds = 2;
  const std::string path = dir.File("rec.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, path).ok);
  const std::vector<std::uint8_t> bytes = test::ReadWholeFile(path);
  const std::size_t second = test::LeU32(bytes, 4);  // the packet after the setup record
  filereaderclass reader;
  ASSERT_TRUE(reader.Open({path}, static_cast<std::int64_t>(second)).ok());
  std::uint32_t length = 0;
  int kind = 0;
  ASSERT_FALSE(reader.NextPacket(length, kind));
  EXPECT_NE(reader.Header().DataType, 0x01);
  EXPECT_FALSE(reader.Open({path}, static_cast<std::int64_t>(bytes.size()) + 1).ok());
  EXPECT_FALSE(reader.Open({path}, -1).ok());
}

}  // namespace
}  // namespace tessel
