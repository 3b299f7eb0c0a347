// File helpers: titles and existence, the input file, the checked output writer with
// injected failures, and the stream-file helpers.
#include "support/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/log_session.h"
#include "common/test_files.h"

namespace tessel {
namespace {

using test::ReadWholeFile;
using test::TempDir;

// Removes any injected write failure when the test ends.
struct WriteFaultGuard {
  WriteFaultGuard(std::int64_t bytes_allowed, int error_number) {
    SetWriteFaultForTesting(bytes_allowed, error_number);
  }
  ~WriteFaultGuard() { SetWriteFaultForTesting(-1, 0); }
};

TEST(FileTitle, TakesTheNameUpToItsFirstDot) {
  struct Case {
    std::string path;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"C:\\DATA\\RUN.7.CH10", "RUN"},
      {"C:\\DATA\\", ""},
      {"/data/flight/run7.c10", "run7"},
      {"NODOT", "NODOT"},
      {"C:NAME.PRJ", "NAME"},
      {"  \t/x/y/PLAN.PRJ \r\n", "PLAN"},
      {"/x/.hidden", ""},
      {"", ""},
      {"   ", ""},
      {"mixed/dir\\name.ext", "name"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileTitle(c.path), c.title) << c.path;
}

TEST(FileTitle, LooksOnlyAtTheFirst259Characters) {
  // The separator at 260 lies beyond the cut, so the title comes from the first part.
  std::string path = "/" + std::string(250, 'a') + "/" + std::string(7, 'b') + "/zz.x";
  ASSERT_GT(path.size(), 259u);
  EXPECT_EQ(FileTitle(path), "bbbbbbb");
}

TEST(FileExistence, TellsFilesFromDirectories) {
  TempDir dir;
  test::WriteTextFile(dir.File("a.txt"), "x");
  EXPECT_TRUE(PathExists(dir.File("a.txt")));
  EXPECT_FALSE(DirectoryExists(dir.File("a.txt")));
  EXPECT_TRUE(PathExists(dir.path().string()));
  EXPECT_TRUE(DirectoryExists(dir.path().string()));
  EXPECT_FALSE(PathExists(dir.File("missing")));
  EXPECT_FALSE(DirectoryExists(dir.File("missing")));
  EXPECT_FALSE(PathExists(""));
  EXPECT_FALSE(DirectoryExists(""));
}

TEST(SystemErrorText, GivesTheSystemsMessage) {
  EXPECT_EQ(SystemErrorText(ENOSPC), "No space left on device");
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

TEST(InputFile, ReadsSeeksAndReportsShortReadsAtTheEnd) {
  TempDir dir;
  test::WriteTextFile(dir.File("in.bin"), "0123456789");
  InputFile file;
  ASSERT_TRUE(file.Open(dir.File("in.bin"))) << file.error();
  EXPECT_EQ(file.Size(), 10);
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(file.Position(), 4);
  EXPECT_EQ(file.Seek(SeekOrigin::Current, 3), 7);
  EXPECT_EQ(file.Read(buffer, 8), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(file.Read(buffer, 8), 0);
  EXPECT_EQ(file.Seek(SeekOrigin::End, -2), 8);
  EXPECT_EQ(file.Seek(SeekOrigin::Begin, 1), 1);
  EXPECT_EQ(file.Read(buffer, 6), 6);
  EXPECT_EQ(std::string(buffer, 6), "123456");

  InputFile moved = std::move(file);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(moved.Position(), 7);
}

TEST(InputFile, MissingFileFailsWithTheReason) {
  TempDir dir;
  InputFile file;
  EXPECT_FALSE(file.Open(dir.File("none.c10")));
  EXPECT_EQ(file.error(), "cannot open " + dir.File("none.c10") + ": No such file or directory");
  EXPECT_EQ(file.Position(), -1);
  char buffer[4];
  EXPECT_EQ(file.Read(buffer, 4), -1);
}

TEST(InputFile, SeekFailsWithTheReasonAndAFarPositionIsNoFailure) {
  TempDir dir;
  test::WriteTextFile(dir.File("in.bin"), "abc");
  InputFile file;
  ASSERT_TRUE(file.Open(dir.File("in.bin")));
  EXPECT_EQ(file.Seek(SeekOrigin::Begin, -5), -1);
  EXPECT_EQ(file.last_errno(), EINVAL);
  const std::int64_t far = 0x1FFFFFFFFLL;  // low 32 bits all ones
  EXPECT_EQ(file.Seek(SeekOrigin::Begin, far), far);
  EXPECT_EQ(file.Position(), far);
}

TEST(OutputFile, WritesTextLinesBytesAndLittleEndianWords) {
  TempDir dir;
  OutputFile out;
  ASSERT_TRUE(out.Create(dir.File("out.bin"))) << out.error();
  EXPECT_TRUE(out.WriteLine("A"));
  EXPECT_TRUE(out.WriteByte(0x7F));
  EXPECT_TRUE(out.WriteInt32(0x11223344));
  EXPECT_TRUE(out.WriteText("z"));
  EXPECT_EQ(out.bytes_written(), 9);
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(ReadWholeFile(dir.File("out.bin")),
            (std::vector<std::uint8_t>{'A', '\r', '\n', 0x7F, 0x44, 0x33, 0x22, 0x11, 'z'}));
}

TEST(OutputFile, LargeWritesArriveWhole) {
  TempDir dir;
  std::vector<std::uint8_t> data(300'000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  OutputFile out;
  ASSERT_TRUE(out.Create(dir.File("big.bin")));
  EXPECT_TRUE(out.Write(data.data(), 10));
  EXPECT_TRUE(out.Write(data.data() + 10, data.size() - 10));
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(ReadWholeFile(dir.File("big.bin")), data);
}

TEST(OutputFile, CreateReplacesAnOldFile) {
  TempDir dir;
  test::WriteTextFile(dir.File("f.txt"), "old contents");
  OutputFile out;
  ASSERT_TRUE(out.Create(dir.File("f.txt")));
  EXPECT_TRUE(out.WriteText("new"));
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(test::ReadTextFile(dir.File("f.txt")), "new");
}

TEST(OutputFile, UpdateRewritesHeaderLinesInPlace) {
  TempDir dir;
  test::WriteTextFile(dir.File("a.ark"), "Start 000\r\nStop  000\r\nDATA");
  OutputFile out;
  ASSERT_TRUE(out.OpenForUpdate(dir.File("a.ark"))) << out.error();
  EXPECT_TRUE(out.WriteText("Start 123"));
  EXPECT_TRUE(out.SeekTo(11));
  EXPECT_TRUE(out.WriteText("Stop  456"));
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(test::ReadTextFile(dir.File("a.ark")), "Start 123\r\nStop  456\r\nDATA");
  EXPECT_FALSE(out.OpenForUpdate(dir.File("missing.ark")));
  EXPECT_EQ(out.error(), "cannot open " + dir.File("missing.ark") + ": No such file or directory");
}

TEST(OutputFile, DiskFullIsReportedAndLaterWritesFail) {
  TempDir dir;
  const std::string path = dir.File("full.ark");
  OutputFile out;
  ASSERT_TRUE(out.Create(path));
  {
    WriteFaultGuard fault(5, ENOSPC);
    EXPECT_TRUE(out.WriteText("0123456789"));  // still in the buffer
    EXPECT_FALSE(out.Flush());
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(out.error(), "cannot write " + path + ": No space left on device");
  }
  // Once failed, the file stays failed even though the disk has room again.
  EXPECT_FALSE(out.WriteText("more"));
  EXPECT_FALSE(out.Flush());
  EXPECT_FALSE(out.Close());
  EXPECT_EQ(out.error(), "cannot write " + path + ": No space left on device");
  // The failed file never takes its name, and its temporary is gone.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(OutputFile, FailureFoundAtCloseMakesCloseFail) {
  TempDir dir;
  const std::string path = dir.File("late.ark");
  OutputFile out;
  ASSERT_TRUE(out.Create(path));
  WriteFaultGuard fault(0, EACCES);
  EXPECT_TRUE(out.WriteText("abc"));
  EXPECT_FALSE(out.Close());
  EXPECT_EQ(out.error(), "cannot write " + path + ": Permission denied");
}

TEST(OutputFile, MissingDirectoryFailsCreateWithTheReason) {
  TempDir dir;
  const std::string path = dir.File("no-such-dir/x.pdb");
  OutputFile out;
  EXPECT_FALSE(out.Create(path));
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(out.error(), "cannot create " + path + ": No such file or directory");
  EXPECT_FALSE(out.WriteText("x"));
  EXPECT_FALSE(out.Close());
}

TEST(OutputFile, MovedFileKeepsWritingAndDestructorCloses) {
  TempDir dir;
  {
    OutputFile first;
    ASSERT_TRUE(first.Create(dir.File("m.txt")));
    EXPECT_TRUE(first.WriteText("ab"));
    OutputFile second = std::move(first);
    EXPECT_FALSE(first.is_open());
    EXPECT_TRUE(second.WriteText("cd"));
  }
  EXPECT_EQ(test::ReadTextFile(dir.File("m.txt")), "abcd");
}

// The names in a directory.
std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Removes the durable-step hook and the temporary owner when the test ends.
struct DurableHookGuard {
  explicit DurableHookGuard(std::function<int(const DurableEvent&)> hook) {
    SetDurableStepHookForTesting(std::move(hook));
  }
  ~DurableHookGuard() {
    SetDurableStepHookForTesting({});
    SetTemporaryOwner("");
  }
};

TEST(OutputFile, FinalNameKeepsTheOldFileUntilTheNewOneIsWhole) {
  TempDir dir;
  const std::string path = dir.File("f.ark");
  test::WriteTextFile(path, "old");
  DurableHookGuard guard({});
  SetTemporaryOwner("PLAN");
  OutputFile out;
  ASSERT_TRUE(out.Create(path));
  EXPECT_TRUE(out.WriteText("new contents"));
  EXPECT_TRUE(out.Flush());
  // While it is written the file has a temporary name of its owner beside the old one.
  EXPECT_EQ(Names(dir), (std::vector<std::string>{".f.ark.PLAN.tessel-tmp", "f.ark"}));
  EXPECT_EQ(test::ReadTextFile(path), "old");
  EXPECT_TRUE(IsTemporaryName(".f.ark.PLAN.tessel-tmp"));
  EXPECT_FALSE(IsTemporaryName("f.ark"));
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(Names(dir), std::vector<std::string>{"f.ark"});
  EXPECT_EQ(test::ReadTextFile(path), "new contents");

  // Discard leaves the old file and no temporary.
  ASSERT_TRUE(out.Create(path));
  EXPECT_TRUE(out.WriteText("dropped"));
  out.Discard();
  EXPECT_EQ(Names(dir), std::vector<std::string>{"f.ark"});
  EXPECT_EQ(test::ReadTextFile(path), "new contents");
}

TEST(OutputFile, FileIsSyncedBeforeItsRenameAndTheDirectoryAfter) {
  TempDir dir;
  const std::string path = dir.File("p.pdb");
  std::vector<DurableEvent> events;
  DurableHookGuard guard([&](const DurableEvent& event) {
    events.push_back(event);
    return 0;
  });
  OutputFile out;
  ASSERT_TRUE(out.Create(path));
  EXPECT_TRUE(out.WriteText("data"));
  EXPECT_TRUE(out.Close());
  const std::string temporary = TemporaryPathFor(path);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].step, DurableStep::SyncFile);
  EXPECT_EQ(events[0].path, temporary);
  EXPECT_EQ(events[1].step, DurableStep::Rename);
  EXPECT_EQ(events[1].path, temporary);
  EXPECT_EQ(events[1].target, path);
  EXPECT_EQ(events[2].step, DurableStep::SyncDirectory);
  EXPECT_EQ(std::filesystem::path(events[2].path), dir.path());
}

TEST(OutputFile, FailedSyncOrRenameLeavesTheOldFileAndNoTemporary) {
  for (const DurableStep failing : {DurableStep::SyncFile, DurableStep::Rename}) {
    TempDir dir;
    const std::string path = dir.File("p.b72");
    test::WriteTextFile(path, "earlier");
    DurableHookGuard guard([&](const DurableEvent& event) { return event.step == failing ? EIO : 0; });
    OutputFile out;
    ASSERT_TRUE(out.Create(path));
    EXPECT_TRUE(out.WriteText("later"));
    EXPECT_FALSE(out.Close());
    EXPECT_EQ(out.error(), "cannot write " + path + ": Input/output error");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"p.b72"});
    EXPECT_EQ(test::ReadTextFile(path), "earlier");
  }
}

TEST(OutputFile, LinkOrFifoAtTheFinalNameIsReplacedNotFollowed) {
  TempDir dir;
  test::WriteTextFile(dir.File("target.cfg"), "keep");
  std::filesystem::create_symlink(dir.File("target.cfg"), dir.File("link.cfg"));
  ASSERT_EQ(::mkfifo(dir.File("fifo.cfg").c_str(), 0600), 0);
  for (const char* name : {"link.cfg", "fifo.cfg"}) {
    OutputFile out;
    ASSERT_TRUE(out.Create(dir.File(name)));
    EXPECT_TRUE(out.WriteText("new"));
    EXPECT_TRUE(out.Close()) << out.error();
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.File(name))));
    EXPECT_EQ(test::ReadTextFile(dir.File(name)), "new");
  }
  EXPECT_EQ(test::ReadTextFile(dir.File("target.cfg")), "keep");
  // A directory at the final name is refused at once.
  std::filesystem::create_directory(dir.path() / "sub.cfg");
  OutputFile out;
  EXPECT_FALSE(out.Create(dir.File("sub.cfg")));
  EXPECT_EQ(out.error(), "cannot create " + dir.File("sub.cfg") + ": Is a directory");
}

TEST(OutputFile, RecoverAtCutsAFailedFileAndLetsItCloseWhole) {
  TempDir dir;
  const std::string path = dir.File("r.ark");
  OutputFile out;
  ASSERT_TRUE(out.Create(path));
  EXPECT_TRUE(out.WriteText("HEADREC1REC2"));
  {
    WriteFaultGuard fault(14, ENOSPC);
    EXPECT_TRUE(out.Flush());
    EXPECT_TRUE(out.WriteText("REC3"));
    EXPECT_FALSE(out.Flush());
  }
  EXPECT_EQ(out.SizeOnDisk(), 14);
  ASSERT_TRUE(out.RecoverAt(12));
  EXPECT_TRUE(out.ok());
  char back[4] = {};
  EXPECT_TRUE(out.ReadBack(8, back, sizeof back));
  EXPECT_EQ(std::string(back, 4), "REC2");
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(test::ReadTextFile(path), "HEADREC1REC2");
}

TEST(Temporaries, NextRunRemovesOnlyItsOwnersLeftovers) {
  TempDir dir;
  for (const char* name : {".PLAN.PRJ.PLAN.tessel-tmp", ".PLAN_STREAM_1.ARK.PLAN.tessel-tmp",
                           ".PLAN.PRJ.PLAN2.tessel-tmp", ".X.PLAN.tmp", "PLAN.PRJ"}) {
    test::WriteTextFile(dir.File(name), "x");
  }
  std::vector<std::string> removed = RemoveStaleTemporaries(dir.path().string(), "PLAN");
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{dir.File(".PLAN.PRJ.PLAN.tessel-tmp"),
                                               dir.File(".PLAN_STREAM_1.ARK.PLAN.tessel-tmp")}));
  EXPECT_EQ(Names(dir),
            (std::vector<std::string>{".PLAN.PRJ.PLAN2.tessel-tmp", ".X.PLAN.tmp", "PLAN.PRJ"}));
}

TEST(InputFile, OnlyRegularFilesAreOpenedAndAFifoNeverBlocks) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  InputFile in;
  EXPECT_FALSE(in.Open(dir.File("fifo")));
  EXPECT_EQ(in.error(), "cannot open " + dir.File("fifo") + ": not a regular file");
  EXPECT_FALSE(in.Open("/dev/null"));
  EXPECT_FALSE(in.Open(dir.path().string()));
  EXPECT_EQ(in.error(), "cannot open " + dir.path().string() + ": Is a directory");
}

// The log's file: appended to, emptied only when asked, never anything but a regular file.
TEST(AppendFile, AppendsEmptiesWhenAskedAndTakesOnlyARegularFile) {
  TempDir dir;
  const std::string path = dir.File("run.log");
  test::WriteTextFile(path, "earlier\r\n");
  AppendFile file;
  ASSERT_TRUE(file.Open(path, false)) << file.reason();
  EXPECT_GE(file.descriptor(), 0);
  EXPECT_TRUE(file.Append("later\r\n"));
  AppendFromSignal(file.descriptor(), "signal\r\n", 8);
  file.Close();
  EXPECT_EQ(file.descriptor(), -1);
  EXPECT_EQ(test::ReadTextFile(path), "earlier\r\nlater\r\nsignal\r\n");
  ASSERT_TRUE(file.Open(path, true));
  EXPECT_TRUE(file.Append("fresh"));
  file.Close();
  EXPECT_EQ(test::ReadTextFile(path), "fresh");
  AppendFromSignal(-1, "nowhere", 7);  // harmless without a file

  EXPECT_FALSE(file.Open(dir.path().string(), false));
  EXPECT_EQ(file.reason(), "Is a directory");
  const std::string fifo = dir.File("fifo.log");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(file.Open(fifo, false));  // never waits for a reader
  EXPECT_FALSE(file.is_open());
}

TEST(FileLock, ASecondTakerFindsItBusyUntilItIsLetGo) {
  TempDir dir;
  const std::string path = dir.File("Protect.lock");
  FileLock first;
  FileLock second;
  EXPECT_EQ(first.Take(path), FileLock::Taken::Yes);
  EXPECT_TRUE(first.held());
  EXPECT_EQ(second.Take(path), FileLock::Taken::Busy);
  EXPECT_FALSE(second.held());
  first.Release();
  EXPECT_EQ(second.Take(path), FileLock::Taken::Yes);
  EXPECT_EQ(first.Take(dir.File("missing/x.lock")), FileLock::Taken::Failed);
}

}  // namespace
}  // namespace tessel
