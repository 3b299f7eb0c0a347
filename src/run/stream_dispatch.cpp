#include "run/stream_dispatch.h"

#include <algorithm>
#include <utility>

#include "ch10/diagnostics.h"
#include "pcm/stream_processor.h"

namespace tessel {

int DispatchWorkers(int requested, int streams) {
  int threads = requested;
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  if (threads <= 1) return 0;
  return std::max(0, std::min(threads, streams));
}

StreamDispatcher::StreamDispatcher(int workers, const DebugSwitches& debug)
    : worker_count_(std::max(workers, 0)), debug_(debug) {}

StreamDispatcher::~StreamDispatcher() {
  Stop();
}

void StreamDispatcher::Stop() {
  for (const auto& worker : workers_) {
    {
      const std::lock_guard lock(worker->mutex);
      worker->stop = true;
    }
    worker->changed.notify_all();
  }
  for (const auto& worker : workers_) worker->thread.join();
  workers_.clear();
}

IrigTimeState& StreamDispatcher::StreamTime(int stream) {
  while (static_cast<int>(times_.size()) <= stream) times_.emplace_back();
  return times_[static_cast<std::size_t>(stream)];
}

namespace {

StreamView ViewOf(const pcmstreamclass& s) {
  return {s.frame_rate_theory(), s.frame_rate_actual(), s.frame_time_stamp(),
          s.lock_state_name(),   s.frames_processed(),  s.lost_frames()};
}

}  // namespace

void StreamDispatcher::Start(std::vector<pcmstreamclass*> streams) {
  streams_ = std::move(streams);
  for (std::size_t i = 0; i < streams_.size(); ++i) StreamTime(static_cast<int>(i));
  {
    const std::lock_guard lock(views_mutex_);
    views_.clear();
    for (const pcmstreamclass* s : streams_) views_.push_back(ViewOf(*s));
  }
  if (!workers_.empty()) return;
  if (worker_count_ > 0) queue_bytes_ = kDispatchQueueBytes / static_cast<std::size_t>(worker_count_);
  for (int w = 0; w < worker_count_; ++w) {
    workers_.push_back(std::make_unique<Worker>());
    Worker& worker = *workers_.back();
    worker.thread = std::thread([this, &worker] { Work(worker); });
  }
}

Notes StreamDispatcher::Process(int stream, std::span<const std::uint8_t> packet,
                                const ch10pktheaderstruct& header, const IrigTimeState& time) {
  const auto k = static_cast<std::size_t>(stream);
  times_[k] = time;
  streams_[k]->TakePacket(packet);
  {
    const StreamView view = ViewOf(*streams_[k]);
    const std::lock_guard lock(views_mutex_);
    views_[k] = view;
  }
  Notes notes = streams_[k]->TakeNotes();
  Append(notes, DumpPacketHeader(debug_, header));
  return notes;
}

void StreamDispatcher::Dispatch(int stream, std::span<const std::uint8_t> packet,
                                const ch10pktheaderstruct& header, const IrigTimeState& time) {
  const std::int64_t sequence = next_sequence_++;
  if (workers_.empty()) {
    Notes notes = Process(stream, packet, header, time);
    if (!notes.empty()) said_inline_.push_back({sequence, std::move(notes)});
    return;
  }
  RethrowFailure();
  Worker& worker = *workers_[static_cast<std::size_t>(stream) % workers_.size()];
  std::vector<std::uint8_t> bytes;
  {
    std::unique_lock lock(worker.mutex);
    // One packet larger than the bound goes alone.
    worker.changed.wait(lock, [&] {
      return worker.queued_bytes == 0 ||
             worker.queued_bytes + packet.size() <= queue_bytes_;
    });
    if (!worker.spare.empty()) {
      bytes = std::move(worker.spare.back());
      worker.spare.pop_back();
    }
  }
  bytes.assign(packet.begin(), packet.end());
  {
    const std::lock_guard lock(worker.mutex);
    worker.queued_bytes += bytes.capacity();
    worker.queue.push_back(Item{sequence, stream, header, time, std::move(bytes)});
  }
  worker.changed.notify_all();
}

void StreamDispatcher::Work(Worker& worker) {
  std::unique_lock lock(worker.mutex);
  for (;;) {
    worker.changed.wait(lock, [&] { return worker.stop || !worker.queue.empty(); });
    if (worker.queue.empty()) return;  // stopped with nothing left
    Item item = std::move(worker.queue.front());
    worker.queue.pop_front();
    worker.busy = true;
    const bool failed = worker.failed;
    lock.unlock();
    Notes notes;
    std::exception_ptr failure;
    if (!failed) {
      try {
        notes = Process(item.stream, item.bytes, item.header, item.time);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    lock.lock();
    if (failure) {
      worker.failed = true;
      worker.failure = failure;
    }
    if (!notes.empty()) {
      worker.said.push_back({item.sequence, std::move(notes)});
      said_waiting_.store(true, std::memory_order_relaxed);
    }
    worker.queued_bytes -= item.bytes.capacity();
    // The spare buffers stay within the queue's bound too.
    if (worker.spare.size() < 64 && item.bytes.capacity() <= queue_bytes_ / 64) {
      worker.spare.push_back(std::move(item.bytes));
    }
    worker.busy = false;
    worker.changed.notify_all();
  }
}

Notes StreamDispatcher::Drain() {
  std::vector<Said> said = std::move(said_inline_);
  said_inline_.clear();
  for (const auto& worker : workers_) {
    std::unique_lock lock(worker->mutex);
    worker->changed.wait(lock, [&] { return worker->queue.empty() && !worker->busy; });
    for (Said& s : worker->said) said.push_back(std::move(s));
    worker->said.clear();
  }
  said_waiting_.store(false, std::memory_order_relaxed);
  RethrowFailure();
  std::stable_sort(said.begin(), said.end(),
                   [](const Said& a, const Said& b) { return a.sequence < b.sequence; });
  Notes notes;
  for (Said& s : said) Append(notes, std::move(s.notes));
  return notes;
}

StreamView StreamDispatcher::View(int stream) const {
  const std::lock_guard lock(views_mutex_);
  return views_.at(static_cast<std::size_t>(stream));
}

void StreamDispatcher::SetTime(const IrigTimeState& time) {
  for (IrigTimeState& t : times_) t = time;
}

void StreamDispatcher::RethrowFailure() {
  for (const auto& worker : workers_) {
    std::exception_ptr failure;
    {
      const std::lock_guard lock(worker->mutex);
      failure = std::exchange(worker->failure, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace tessel
