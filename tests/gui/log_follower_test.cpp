// The log viewer's follower: appended text, a recreated file, a missing file.
#include "log_follower.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/test_files.h"

namespace tessel::test {
namespace {

void Append(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

TEST(LogFollowerTest, FollowsAppendsStartsOverOnARecreatedFileAndWaitsForAMissingOne) {
  TempDir dir;
  const std::string path = dir.File("Tessel.Log");
  gui::LogFollower follower(QString::fromStdString(path));

  gui::LogFollower::Update update = follower.Poll();
  EXPECT_TRUE(update.missing);
  EXPECT_TRUE(update.text.isEmpty());

  Append(path, "000000  first\r\n");
  update = follower.Poll();
  EXPECT_FALSE(update.missing);
  EXPECT_FALSE(update.restart);
  EXPECT_EQ(update.text, "000000  first\n");
  EXPECT_TRUE(follower.Poll().text.isEmpty());

  Append(path, "000001  second\r\n");
  EXPECT_EQ(follower.Poll().text, "000001  second\n");

  // A new run recreates the log: shorter than what was read.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "new\r\n";
  update = follower.Poll();
  EXPECT_TRUE(update.restart);
  EXPECT_EQ(update.text, "new\n");

  // Reads are bounded: a large append arrives in pieces.
  Append(path, std::string(100, 'x'));
  EXPECT_EQ(follower.Poll(40).text.size(), 40);
  EXPECT_EQ(follower.Poll(40).text.size(), 40);
  EXPECT_EQ(follower.Poll(40).text.size(), 20);

  std::filesystem::remove(path);
  update = follower.Poll();
  EXPECT_TRUE(update.missing);
  EXPECT_TRUE(update.restart);
}

}  // namespace
}  // namespace tessel::test
