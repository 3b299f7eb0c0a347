// What feeding the lock timeline adds to synchronising a stream: the fast frame
// synchroniser on a locked stream (256 sixteen-bit words per frame) alone, then with
// every locked frame and every packet's range given to a LockTimeline, clean and with a
// dropout every 1 000 frames (the intervals merged as they come). Ends with the time
// per frame of each and the share the timeline adds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "pcm/frame_sync.h"
#include "pcm/lock_timeline.h"
#include "setup/decom_setup.h"

namespace {

constexpr double kFramePeriod = 256 * 16 / 5e6;  // 5 Mbit/s
constexpr int kFramesPerPacket = 100;

// 64 locked frames: FE6B2840, a counter word, random words; played in a loop.
std::vector<std::uint16_t> LockedWords() {
  std::mt19937_64 rng(42);
  std::vector<std::uint16_t> words;
  for (int f = 0; f < 64; ++f) {
    words.push_back(0xFE6B);
    words.push_back(0x2840);
    words.push_back(static_cast<std::uint16_t>(f));
    for (int w = 0; w < 253; ++w) words.push_back(static_cast<std::uint16_t>(rng()));
  }
  return words;
}

// 0: the synchroniser alone; 1: with a clean timeline; 2: with a dropout in every 1 000.
void BM_SyncWithTimeline(benchmark::State& state) {
  const auto mode = state.range(0);
  auto setup = std::make_unique<tessel::decomsetupstruct>();
  tessel::SetDecomDefaults(*setup);
  tessel::pcmframesyncclass sync;
  if (!sync.Setup(true, *setup)) {
    state.SkipWithError("setup refused");
    return;
  }
  const std::vector<std::uint16_t> words = LockedWords();
  const std::span<const std::uint16_t> all(words);
  const auto chunk = static_cast<std::size_t>(sync.chunk_units());
  tessel::LockTimelineSetup timeline_setup;
  timeline_setup.frame_period = kFramePeriod;
  tessel::LockTimeline timeline(timeline_setup);
  std::size_t at = 0;
  std::int64_t frame = 0;
  for (auto _ : state) {
    if (at + chunk > all.size()) at = 0;
    const bool locked = sync.Process(all.subspan(at, chunk));
    at += chunk;
    const double t = 1000.0 + static_cast<double>(frame) * kFramePeriod;
    if (mode > 0) {
      if (frame % kFramesPerPacket == 0) timeline.AddPacket(t, t + kFramesPerPacket * kFramePeriod);
      if (locked && !(mode == 2 && frame % 1000 == 500)) timeline.AddLockedFrame(t);
    }
    ++frame;
  }
  benchmark::DoNotOptimize(timeline.intervals_held());
  state.counters["ns/frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  static const char* const kLabels[] = {"synchroniser alone", "with a clean timeline",
                                        "with a dropout every 1000 frames"};
  state.SetLabel(kLabels[mode]);
}

BENCHMARK(BM_SyncWithTimeline)->DenseRange(0, 2);

// The console output, then the share of the time per frame the timeline adds.
class ShareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("ns/frame");
      if (it != run.counters.end()) ns_[run.report_label] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto alone = ns_.find("synchroniser alone");
    if (alone == ns_.end() || alone->second <= 0) return;
    for (const auto& [label, ns] : ns_) {
      std::printf("%-34s %7.1f ns per frame, %+6.1f %% over the synchroniser alone\n",
                  label.c_str(), ns, 100.0 * (ns - alone->second) / alone->second);
    }
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
