// How many worker threads a run takes, and the dispatcher's hand-over without workers.
#include "run/stream_dispatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace tessel {
namespace {

TEST(DispatchWorkersTest, NoneForOneThreadNeverMoreThanTheStreams) {
  struct Case {
    int requested;
    int streams;
    int workers;
  };
  const Case cases[] = {
      {1, 8, 0},  // one thread: the run's own
      {2, 8, 2}, {4, 3, 3}, {8, 8, 8},
      {2, 1, 1},  // one stream still gets its worker: reading and converting overlap
      {4, 0, 0},  // nothing to convert
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DispatchWorkers(c.requested, c.streams), c.workers)
        << c.requested << " threads, " << c.streams << " streams";
  }
  // Asking for none takes one per core.
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  EXPECT_EQ(DispatchWorkers(0, 64), cores <= 1 ? 0 : std::min(cores, 64));
}

TEST(StreamDispatcherTest, StreamTimesStayWhereTheyAreAndTakeTheRunsTime) {
  DebugSwitches debug;
  StreamDispatcher dispatch(0, debug);
  IrigTimeState& first = dispatch.StreamTime(0);
  IrigTimeState& eighth = dispatch.StreamTime(7);
  EXPECT_EQ(&dispatch.StreamTime(0), &first);  // taking a later one moves none
  IrigTimeState run;
  run.Year = 2024;
  run.IrigTimeOffset = 12.5;
  dispatch.SetTime(run);
  EXPECT_EQ(first.Year, 2024);
  EXPECT_EQ(eighth.IrigTimeOffset, 12.5);
  EXPECT_TRUE(dispatch.Drain().empty());
  EXPECT_EQ(dispatch.workers(), 0);
}

}  // namespace
}  // namespace tessel
