// INI settings files: reading, edits written whole, case-insensitive names, the
// missing-value sentinel, the old file kept on failure, and damaged input.
#include "support/ini.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <array>

#include "common/test_files.h"
#include "support/files.h"

namespace tessel {
namespace {

using test::ReadTextFile;
using test::WriteTextFile;

class IniTest : public ::testing::Test {
 protected:
  std::string Read(const std::string& section, const std::string& key) {
    std::string value = "<unchanged>";
    ReadIniString(path_, section, key, value);
    return value;
  }
  // One key written as an edit of the file as it stands.
  static bool Set(const std::string& path, const std::string& section, const std::string& key,
                  const std::string& value) {
    IniFileEdit edit(path, IniFileEdit::Start::Existing);
    edit.SetString(section, key, value);
    return edit.Commit();
  }
  test::TempDir dir_;
  std::string path_ = dir_.File("Tessel.Cfg");
};

TEST_F(IniTest, ReadsValuesWithNamesInAnyCase) {
  WriteTextFile(path_,
                "[Program Options]\r\nOrigFileDir=/data/in\r\nScreenX=640\r\n"
                "\r\n[Other]\nScreenX=1\n");
  EXPECT_EQ(Read("program options", "ORIGFILEDIR"), "/data/in");
  EXPECT_EQ(Read("Program Options", "ScreenX"), "640");
  EXPECT_EQ(Read("OTHER", "screenx"), "1");
}

TEST_F(IniTest, MissingFileSectionOrKeyLeavesTheValueAlone) {
  EXPECT_EQ(Read("Program Options", "ScreenX"), "<unchanged>");
  WriteTextFile(path_, "[A]\r\nk=v\r\n; comment=x\r\nnoequals\r\n");
  std::string value = "<unchanged>";
  EXPECT_FALSE(ReadIniString(path_, "B", "k", value));
  EXPECT_FALSE(ReadIniString(path_, "A", "x", value));
  EXPECT_FALSE(ReadIniString(path_, "A", "; comment", value));
  EXPECT_FALSE(ReadIniString(path_, "A", "noequals", value));
  EXPECT_EQ(value, "<unchanged>");
}

TEST_F(IniTest, StoredSentinelReadsAsMissing) {
  WriteTextFile(path_, "[A]\r\nk=BOGUS SECTION or KEY\r\n");
  std::string value = "kept";
  EXPECT_FALSE(ReadIniString(path_, "A", "k", value));
  EXPECT_EQ(value, "kept");
}

TEST_F(IniTest, ValuesAreReadAsTheyStandUpTo1023Characters) {
  WriteTextFile(path_, "[A]\r\n k = spaced \r\nlong=" + std::string(2000, 'x') + "\r\ne=\r\n");
  EXPECT_EQ(Read("A", "k"), " spaced ");
  EXPECT_EQ(Read("A", "long"), std::string(1023, 'x'));
  EXPECT_EQ(Read("A", "e"), "");
}

TEST_F(IniTest, ReadIntAcceptsOnlyWholeNumbers) {
  WriteTextFile(path_, "[N]\r\ntrailing=12 \r\nleading= 12\r\nempty=\r\nneg=-7\r\nword=abc\r\n");
  struct Case {
    const char* key;
    bool ok;
    int value;
  };
  const std::vector<Case> cases = {
      {"trailing", false, 99}, {"leading", true, 12}, {"empty", true, 0},
      {"neg", true, -7},       {"word", false, 99},   {"missing", false, 99},
  };
  for (const Case& c : cases) {
    int value = 99;
    EXPECT_EQ(ReadIniInt(path_, "N", c.key, value), c.ok) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
}

TEST_F(IniTest, WritesCreateFileSectionAndKeyWithCrLf) {
  IniFileEdit edit(path_, IniFileEdit::Start::Existing);
  EXPECT_TRUE(edit.SetInt("N", "a", -7));
  EXPECT_TRUE(edit.SetYesNo("N", "b", true));
  EXPECT_TRUE(edit.SetYesNo("M", "c", false));
  EXPECT_TRUE(edit.Commit());
  EXPECT_EQ(ReadTextFile(path_), "[N]\r\na=-7\r\nb=YES\r\n[M]\r\nc=NO\r\n");
  int value = 0;
  EXPECT_TRUE(ReadIniInt(path_, "n", "A", value));
  EXPECT_EQ(value, -7);
}

TEST_F(IniTest, RewritingAKeepsEverythingElseAsItWas) {
  WriteTextFile(path_,
                "; options\r\n[Program Options]\r\nScreenX=1\r\nOther = keep me\r\n\r\n"
                "[Second]\r\nx=1\r\n");
  EXPECT_TRUE(Set(path_, "PROGRAM OPTIONS", "screenx", "640"));
  EXPECT_TRUE(Set(path_, "Program Options", "ScreenY", "480"));
  EXPECT_EQ(ReadTextFile(path_),
            "; options\r\n[Program Options]\r\nScreenX=640\r\nOther = keep me\r\nScreenY=480\r\n"
            "\r\n[Second]\r\nx=1\r\n");
}

TEST_F(IniTest, LfOnlyFileIsRewrittenWithCrLf) {
  WriteTextFile(path_, "[A]\nk=1\nj=2");
  EXPECT_TRUE(Set(path_, "A", "k", "3"));
  EXPECT_EQ(ReadTextFile(path_), "[A]\r\nk=3\r\nj=2\r\n");
}

TEST_F(IniTest, WriteAfterTheFileWasDeletedStartsAFreshFile) {
  EXPECT_TRUE(Set(path_, "A", "old", "1"));
  std::remove(path_.c_str());
  EXPECT_TRUE(Set(path_, "A", "new", "2"));
  EXPECT_EQ(ReadTextFile(path_), "[A]\r\nnew=2\r\n");
}

TEST_F(IniTest, TextsThatWouldBreakTheFileAreRefused) {
  WriteTextFile(path_, "[A]\r\nk=1\r\n");
  EXPECT_FALSE(Set(path_, "A", "k", "two\r\n[Injected]"));
  EXPECT_FALSE(Set(path_, "A", "k=x", "1"));
  EXPECT_FALSE(Set(path_, "A]", "k", "1"));
  EXPECT_FALSE(Set(path_, "A", "", "1"));
  EXPECT_EQ(ReadTextFile(path_), "[A]\r\nk=1\r\n");
}

TEST_F(IniTest, DiskFullLeavesTheOldFileWhole) {
  WriteTextFile(path_, "[A]\r\nk=1\r\n");
  SetWriteFaultForTesting(3, ENOSPC);
  bool written = Set(path_, "A", "k", "2");
  SetWriteFaultForTesting(-1, 0);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadTextFile(path_), "[A]\r\nk=1\r\n");
  // No temporary file is left behind.
  auto entries = std::distance(std::filesystem::directory_iterator(dir_.path()),
                               std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1);
}

TEST_F(IniTest, MissingDirectoryFailsTheWrite) {
  const std::string path = dir_.File("none/x.prj");
  EXPECT_FALSE(Set(path, "A", "k", "1"));
}

TEST_F(IniTest, PathThatCannotBeReadIsNeverReplaced) {
  std::filesystem::create_directory(path_);
  std::string value = "kept";
  EXPECT_FALSE(ReadIniString(path_, "A", "k", value));
  EXPECT_FALSE(Set(path_, "A", "k", "1"));
  EXPECT_TRUE(std::filesystem::is_directory(path_));
  EXPECT_EQ(value, "kept");
}

TEST_F(IniTest, BinaryAndHugeFilesDoNotBreakReading) {
  std::string binary;
  for (int i = 0; i < 5000; ++i) binary.push_back(static_cast<char>((i * 37) & 0xFF));
  WriteTextFile(path_, binary + "\n[A]\nk=1\n");
  EXPECT_EQ(Read("A", "k"), "1");
  EXPECT_TRUE(Set(path_, "A", "k", "2"));
  EXPECT_EQ(Read("A", "k"), "2");

  // Larger than any settings file: neither read nor replaced.
  std::string huge(5 * 1024 * 1024, '=');
  WriteTextFile(path_, "[A]\nk=1\n" + huge);
  EXPECT_EQ(Read("A", "k"), "<unchanged>");
  EXPECT_FALSE(Set(path_, "A", "k", "2"));
  EXPECT_EQ(std::filesystem::file_size(path_), huge.size() + 8);
}

TEST_F(IniTest, AnEditOfManyKeysWritesWhatOneEditPerKeyWrites) {
  WriteTextFile(path_, "; note\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  const std::string by_key = dir_.File("by_key.ini");
  WriteTextFile(by_key, ReadTextFile(path_));
  IniFileEdit edit(path_, IniFileEdit::Start::Existing);
  const std::vector<std::array<std::string, 3>> sets = {
      {"A", "x", "3"}, {"A", "z", "4"}, {"C", "w", "5"}, {"b", "Y", "6"}};
  for (const auto& [section, key, value] : sets) {
    EXPECT_TRUE(edit.SetString(section, key, value));
    EXPECT_TRUE(Set(by_key, section, key, value));
  }
  EXPECT_FALSE(edit.SetString("A", "bad=key", "1"));
  EXPECT_FALSE(edit.Commit());  // a refused key fails the whole edit
  EXPECT_EQ(ReadTextFile(path_), "; note\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");

  IniFileEdit again(path_, IniFileEdit::Start::Existing);
  for (const auto& [section, key, value] : sets) again.SetString(section, key, value);
  EXPECT_TRUE(again.Commit());
  EXPECT_EQ(ReadTextFile(path_), ReadTextFile(by_key));
}

TEST_F(IniTest, EditStartsEmptyOrReplacesWhatDoesNotReadAsSettings) {
  struct Case {
    std::string name;
    std::string contents;
    IniFileEdit::Start start;
    std::string expected;
  };
  const std::string fresh = "[S]\r\nk=v\r\n";
  const std::vector<Case> cases = {
      {"kept", "[S]\r\nold=1\r\n", IniFileEdit::Start::ExistingOrEmpty,
       "[S]\r\nold=1\r\nk=v\r\n"},
      {"emptied", "[S]\r\nold=1\r\n", IniFileEdit::Start::Empty, fresh},
      {"binary", std::string("\xFF\xFF\0\x01", 4), IniFileEdit::Start::ExistingOrEmpty, fresh},
      {"prose", "this is not\r\na settings file\r\n", IniFileEdit::Start::ExistingOrEmpty,
       fresh},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.File(c.name + ".cfg");
    WriteTextFile(path, c.contents);
    IniFileEdit edit(path, c.start);
    edit.SetString("S", "k", "v");
    EXPECT_TRUE(edit.Commit()) << c.name;
    EXPECT_EQ(ReadTextFile(path), c.expected) << c.name;
  }
  // A FIFO where the file goes is replaced by a file, never opened for reading.
  const std::string fifo = dir_.File("fifo.cfg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  IniFileEdit edit(fifo, IniFileEdit::Start::ExistingOrEmpty);
  edit.SetString("S", "k", "v");
  EXPECT_TRUE(edit.Commit());
  EXPECT_EQ(ReadTextFile(fifo), fresh);
}

}  // namespace
}  // namespace tessel
