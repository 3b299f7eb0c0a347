// Hands the packets of the chosen streams to worker threads, one worker per group of
// streams, while the caller's thread goes on reading the recording.
//
//   StreamDispatcher dispatch(DispatchWorkers(threads, streams), debug);
//   auto s = std::make_unique<pcmstreamclass>(dispatch.StreamTime(i), debug);  // per stream
//   dispatch.Start({streams...});
//   dispatch.Dispatch(i, packet, header, run_time);   // for each packet of stream i
//   Notes notes = dispatch.Drain();                   // before reading any stream's state
//
// Determinism: stream i always goes to worker i % workers, which takes its packets in
// the order they were handed over, so each stream's archive depends only on its own
// packets in file order. Each stream reads the run's time from its own copy, which the
// worker sets to the time as it stood when the packet was handed over (the copy a
// single thread would have read). What the streams have to say (their notes and the
// packet header dump) is kept with the number of its packet and given back by Drain in
// handing-over order, so the log reads as on one thread once the caller drains before
// it reports anything of its own (notes_waiting() says when that is worth doing early).
//
// Bounds: the workers' queues together hold at most kDispatchQueueBytes of packets
// (each its share; one larger packet alone), whatever the recording's size and the
// thread count; a full queue makes Dispatch wait. Workers never wait on anything but
// their queue, so a stream that fails (a write error, a full disk) cannot stop the
// run: it notes the failure and goes on taking packets as on one thread. An exception
// in a worker (out of memory) ends that worker's processing; its later packets are
// dropped and the exception is rethrown by the next Dispatch or Drain.
//
// Without workers (one thread asked for, or one core) Dispatch processes the packet at
// once in the caller's thread, in exactly the same way. One worker for one stream still
// pays: the caller reads while the worker converts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "ch10/packet.h"
#include "ch10/packet_processor.h"
#include "support/debug_switches.h"
#include "support/notes.h"

namespace tessel {

class pcmstreamclass;

// Bytes of packets the workers' queues hold together before Dispatch waits.
inline constexpr std::size_t kDispatchQueueBytes = std::size_t{16} << 20;

// The worker threads a run uses when asked for `requested` threads (0: one per core)
// for `streams` streams: none for one thread, else as many as asked but never more than
// the streams.
int DispatchWorkers(int requested, int streams);

// What the conversion dialog shows of a stream, as its processor stood after the last
// packet it took.
struct StreamView {
  double frame_rate_theory = 0.0;
  double frame_rate_actual = 0.0;
  double frame_time_stamp = 0.0;
  std::string_view lock_state;
  std::uint64_t frames_processed = 0;
  std::uint64_t lost_frames = 0;
};

class StreamDispatcher {
 public:
  // `workers` as DispatchWorkers gives it (0: none); `debug` must outlive the dispatcher.
  StreamDispatcher(int workers, const DebugSwitches& debug);
  // Stop().
  ~StreamDispatcher();
  StreamDispatcher(const StreamDispatcher&) = delete;
  StreamDispatcher& operator=(const StreamDispatcher&) = delete;

  // Stream i's copy of the run's time, for its processor; stable for the dispatcher's life.
  IrigTimeState& StreamTime(int stream);
  // Starts the workers for `streams` (stream i at index i; not owned, must outlive the
  // dispatcher or the next Drain).
  void Start(std::vector<pcmstreamclass*> streams);

  // Hands one packet of stream `stream` over (copied), with the run's time as it stands.
  void Dispatch(int stream, std::span<const std::uint8_t> packet,
                const ch10pktheaderstruct& header, const IrigTimeState& time);
  // Waits until every packet handed over has been processed and gives back what the
  // streams had to say, in handing-over order. The streams may then be read (and
  // written) by the caller until the next Dispatch.
  [[nodiscard]] Notes Drain();
  // Sets every stream's time to `time` (the run's at its end, before archives close);
  // call after Drain.
  void SetTime(const IrigTimeState& time);
  // Stops the workers once they have processed what is queued (their notes are
  // dropped; Drain first to keep them). The stream times stay.
  void Stop();
  // Stream `stream`'s view as its worker last left it: safe to read while the workers
  // run, so the progress display never waits for them. After Start.
  StreamView View(int stream) const;
  // Some stream has notes waiting for Drain.
  bool notes_waiting() const { return said_waiting_.load(std::memory_order_relaxed); }
  int workers() const { return static_cast<int>(workers_.size()); }

 private:
  struct Item {
    std::int64_t sequence = 0;
    int stream = 0;
    ch10pktheaderstruct header;
    IrigTimeState time;
    std::vector<std::uint8_t> bytes;
  };
  struct Said {
    std::int64_t sequence = 0;
    Notes notes;
  };
  struct Worker {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> queue;
    std::vector<std::vector<std::uint8_t>> spare;  // buffers to reuse
    std::size_t queued_bytes = 0;
    bool busy = false;  // an item is being processed
    bool stop = false;
    bool failed = false;          // an exception ended the processing
    std::exception_ptr failure;   // not yet rethrown
    std::vector<Said> said;
    std::thread thread;
  };

  // Processes one packet: sets the stream's time, hands the packet over, keeps its notes.
  Notes Process(int stream, std::span<const std::uint8_t> packet,
                const ch10pktheaderstruct& header, const IrigTimeState& time);
  void Work(Worker& worker);
  void RethrowFailure();

  int worker_count_;
  std::size_t queue_bytes_ = kDispatchQueueBytes;  // one worker's share
  const DebugSwitches& debug_;
  std::deque<IrigTimeState> times_;
  std::vector<pcmstreamclass*> streams_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<Said> said_inline_;
  mutable std::mutex views_mutex_;
  std::vector<StreamView> views_;  // by stream
  std::int64_t next_sequence_ = 0;
  std::atomic<bool> said_waiting_{false};
};

}  // namespace tessel
