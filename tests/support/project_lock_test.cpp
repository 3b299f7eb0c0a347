// One writer per project: the lock file beside the project file, its holder's line, and
// the stale temporaries taken away when the lock is taken.
#include "support/project_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/test_files.h"
#include "support/files.h"

namespace tessel {
namespace {

using test::TempDir;

TEST(ProjectLock, SecondHolderIsRefusedNamingTheFirst) {
  TempDir dir;
  const std::string project = dir.File("PLAN.PRJ");
  ProjectLock first;
  ASSERT_TRUE(first.Acquire(project, "process 1 converting a.c10")) << first.error();
  EXPECT_TRUE(std::filesystem::exists(dir.File("PLAN.PRJ.lock")));
  EXPECT_EQ(TemporaryOwner(), "PLAN");

  ProjectLock second;
  EXPECT_FALSE(second.Acquire(project, "process 2 converting b.c10"));
  EXPECT_EQ(second.error(), "project " + project + " is in use: process 1 converting a.c10");
  // Another project of the same directory is free.
  ProjectLock other;
  EXPECT_TRUE(other.Acquire(dir.File("PLAN2.PRJ"), "process 3")) << other.error();
  other.Release();

  first.Release();
  EXPECT_FALSE(std::filesystem::exists(dir.File("PLAN.PRJ.lock")));
  EXPECT_TRUE(TemporaryOwner().rfind("pid", 0) == 0);
  EXPECT_TRUE(second.Acquire(project, "process 2 converting b.c10")) << second.error();
}

TEST(ProjectLock, TakingTheLockRemovesTheProjectsStaleTemporaries) {
  TempDir dir;
  test::WriteTextFile(dir.File(".PLAN_STREAM_1.ARK.PLAN.tessel-tmp"), "torn");
  test::WriteTextFile(dir.File(".PLAN2.PRJ.PLAN2.tessel-tmp"), "someone else's");
  ProjectLock lock;
  ASSERT_TRUE(lock.Acquire(dir.File("PLAN.PRJ"), "me"));
  EXPECT_EQ(lock.removed_temporaries(),
            std::vector<std::string>{dir.File(".PLAN_STREAM_1.ARK.PLAN.tessel-tmp")});
  EXPECT_TRUE(std::filesystem::exists(dir.File(".PLAN2.PRJ.PLAN2.tessel-tmp")));
}

TEST(ProjectLock, MissingDirectoryOrALockPathThatIsNoFileFails) {
  TempDir dir;
  ProjectLock lock;
  EXPECT_FALSE(lock.Acquire(dir.File("no/PLAN.PRJ"), "me"));
  EXPECT_EQ(lock.error(),
            "cannot lock " + dir.File("no/PLAN.PRJ") + ": No such file or directory");
  std::filesystem::create_directory(dir.path() / "PLAN.PRJ.lock");
  EXPECT_FALSE(lock.Acquire(dir.File("PLAN.PRJ"), "me"));
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace tessel
