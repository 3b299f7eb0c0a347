// The recording index packets of a synthetic recording, written as recorders write
// them: a node index packet at each interval of whole seconds (before the time packet
// that starts the next interval, or sooner when a node is full) naming the time
// packets and each channel's first packet after a time packet, and root index packets
// naming the nodes: one whenever a root is full, and one that ends the file. Each root
// names the previous one in its last entry (the first names itself). Node and root
// packets carry the file size before them (their own offset); their header time is
// their first entry's. Internal to synthetic.cpp and its tests.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "ch10/synthetic.h"

namespace tessel::synth {

// When index packets are asked for.
enum class IndexMoment {
  Packet,    // after a packet: only a full node or root is due
  Interval,  // before the time packet that starts an interval: the node is due too
  End,       // after the last packet: the node and the last root are due
};

class IndexWriter {
 public:
  explicit IndexWriter(const SynthOptions& options);
  // Notes a packet written at `offset` (header and body as written).
  void Note(std::span<const std::uint8_t> packet, std::int64_t offset);
  // Whether time packet `number` (from 0) starts a new node interval.
  bool StartsInterval(std::int64_t number) const;
  // Builds the index packet due at `offset` into `packet`; false when none is due.
  // Called until false at each moment.
  bool Next(std::int64_t offset, IndexMoment moment, std::vector<std::uint8_t>& packet);

  std::int64_t nodes() const { return nodes_; }
  std::int64_t roots() const { return roots_; }
  std::int64_t entries() const { return entries_; }

 private:
  struct Named {
    std::uint64_t rtc = 0;
    std::uint16_t channel_id = 0;
    std::uint8_t data_type = 0;
    std::int64_t offset = 0;
  };
  void WriteNode(std::int64_t offset, std::vector<std::uint8_t>& packet);
  void WriteRoot(std::int64_t offset, std::vector<std::uint8_t>& packet);

  std::int64_t interval_;
  std::size_t node_capacity_;  // packets one node names
  std::size_t root_capacity_;  // nodes one root names (its last entry names a root)
  std::vector<Named> waiting_;  // packets not yet in a node
  std::vector<Named> nodes_waiting_;  // nodes not yet in a root
  std::unordered_set<std::uint16_t> named_since_time_;  // channels named since the last time packet
  bool have_root_ = false;
  Named last_root_;
  std::uint8_t sequence_ = 1;  // channel 0's: the setup record took 0
  std::int64_t nodes_ = 0;
  std::int64_t roots_ = 0;
  std::int64_t entries_ = 0;
};

}  // namespace tessel::synth
