// The desktop application's start directory: where a start from the desktop puts the
// options, the log and the lock, and entering it.
#include "dialogs/start_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/test_files.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

TEST(ChooseStartDirectory, MovesOnlyAStartFromHomeOrTheRoot) {
  struct Case {
    const char* current;
    const char* home;
    const char* xdg_state_home;
    const char* directory;
    const char* files_directory;
    bool moved;
  };
  const Case cases[] = {
      // A terminal in a project directory: everything stays there.
      {"/data/flights", "/home/op", "", "/data/flights", "/data/flights", false},
      {"/home/op/flights", "/home/op", "/home/op/.state", "/home/op/flights", "/home/op/flights",
       false},
      // The desktop menu starts programs in the home directory.
      {"/home/op", "/home/op", "", "/home/op/.local/state/tessel", "/home/op", true},
      {"/home/op/", "/home/op", "", "/home/op/.local/state/tessel", "/home/op/", true},
      {"/home/op", "/home/op/", "/var/state", "/var/state/tessel", "/home/op", true},
      {"/home/op/flights/..", "/home/op", "", "/home/op/.local/state/tessel", "/home/op/flights/..",
       true},
      // Some file managers start programs in the root; the dialogs then start at home.
      {"/", "/home/op", "", "/home/op/.local/state/tessel", "/home/op", true},
      {"/", "/home/op", "/var/state/", "/var/state/tessel", "/home/op", true},
      // A relative XDG_STATE_HOME does not count.
      {"/home/op", "/home/op", "state", "/home/op/.local/state/tessel", "/home/op", true},
      // Without a home nothing can be chosen but a usable XDG_STATE_HOME.
      {"/", "", "", "/", "/", false},
      {"/", "", "/var/state", "/var/state/tessel", "/", true},
      {"/", "relative", "", "/", "/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " home=" + c.home + " xdg=" + c.xdg_state_home);
    const StartDirectoryChoice choice = ChooseStartDirectory(c.current, c.home, c.xdg_state_home);
    EXPECT_EQ(choice.directory, c.directory);
    EXPECT_EQ(choice.files_directory, c.files_directory);
    EXPECT_EQ(choice.moved, c.moved);
  }
}

class EnterStartDirectoryTest : public ::testing::Test {
 protected:
  EnterStartDirectoryTest() : current_(dir.path()) {}
  test::TempDir dir;

 private:
  test::ScopedCurrentDirectory current_;
};

TEST_F(EnterStartDirectoryTest, CreatesTheStateDirectoryForTheUserAloneAndEntersIt) {
  const StartDirectoryChoice choice =
      ChooseStartDirectory(dir.path().string(), dir.path().string(), "");
  ASSERT_TRUE(choice.moved);
  EXPECT_EQ(EnterStartDirectory(choice), "");
  const fs::path expected = dir.path() / ".local" / "state" / "tessel";
  EXPECT_EQ(fs::current_path(), expected);
  struct stat info {};
  ASSERT_EQ(::stat(expected.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The second start finds it there.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  EXPECT_EQ(EnterStartDirectory(choice), "");
  EXPECT_EQ(fs::current_path(), expected);
}

TEST_F(EnterStartDirectoryTest, AFileInTheWayLeavesTheCurrentDirectoryAndSaysWhy) {
  test::WriteTextFile(dir.File("state"), "not a directory");
  const StartDirectoryChoice choice =
      ChooseStartDirectory(dir.path().string(), dir.path().string(), dir.File("state"));
  const std::string problem = EnterStartDirectory(choice);
  EXPECT_EQ(problem.rfind("cannot create " + dir.File("state") + "/tessel: ", 0), 0u) << problem;
  EXPECT_EQ(fs::current_path(), dir.path());
}

// HOME may name the home directory through a link; the current directory comes resolved.
TEST_F(EnterStartDirectoryTest, TheProcessesHomeIsRecognisedThroughALink) {
  fs::create_directories(dir.path() / "real");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  ASSERT_EQ(::chdir((dir.path() / "real").c_str()), 0);
  struct Variable {
    const char* name;
    std::string saved;
    bool was_set;
  };
  Variable variables[] = {{"HOME", "", false}, {"XDG_STATE_HOME", "", false}};
  for (Variable& v : variables) {
    if (const char* value = std::getenv(v.name)) {
      v.saved = value;
      v.was_set = true;
    }
  }
  ::setenv("HOME", dir.File("link").c_str(), 1);
  ::unsetenv("XDG_STATE_HOME");
  const StartDirectoryChoice choice = ChooseProcessStartDirectory();
  for (const Variable& v : variables) {
    if (v.was_set) {
      ::setenv(v.name, v.saved.c_str(), 1);
    } else {
      ::unsetenv(v.name);
    }
  }
  EXPECT_TRUE(choice.moved);
  EXPECT_EQ(choice.directory, dir.File("link") + "/.local/state/tessel");
  EXPECT_EQ(choice.files_directory, dir.File("link"));
}

TEST_F(EnterStartDirectoryTest, AStartElsewhereStaysWhereItIs) {
  fs::create_directories(dir.path() / "flights");
  const StartDirectoryChoice choice =
      ChooseStartDirectory((dir.path() / "flights").string(), dir.path().string(), "");
  EXPECT_EQ(EnterStartDirectory(choice), "");
  EXPECT_EQ(fs::current_path(), dir.path() / "flights");
  EXPECT_FALSE(fs::exists(dir.path() / ".local"));
}

}  // namespace
}  // namespace tessel
