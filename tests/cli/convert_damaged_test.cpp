// tessel-cli convert on damaged recordings. A synthetic recording (TMATS, time and two
// PCM streams) is damaged in the ways recordings arrive damaged: cut at every kind of
// boundary, bits flipped in headers and payloads, packet lengths of 0, 23, 24 and
// 0xFFFFFFFF, data lengths beyond the packet, zero-filled stretches, TMATS replaced by
// binary junk, time packets with invalid BCD digits, a recording of only a header.
// For each the command must end on its own (a CPU-time limit catches a hang), exit
// with 0, 1 or 3 (a crash or a sanitizer report is none of them), print a summary that
// explains a failing status, and keep its memory near that of the intact recording.
// Damage in the middle of a recording costs only the packets it touches: the summary
// names each skipped range, and the frames of every other packet are converted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "ch10/data_types.h"
#include "ch10/packet.h"
#include "ch10/synthetic.h"
#include "common/test_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using tessel::test::CliLimits;
using tessel::test::CliRun;

// Runs tessel-cli in `directory` with at most `cpu_seconds` of CPU time.
CliRun RunCapped(const std::vector<std::string>& args, const fs::path& directory, int cpu_seconds) {
  CliLimits limits;
  limits.cpu_seconds = cpu_seconds;
  return tessel::test::RunCliLimited(args, directory, limits);
}

// Where each packet of a recording starts, with its data type.
struct PacketAt {
  std::size_t offset;
  std::uint8_t type;
  std::uint32_t length;
};

std::vector<PacketAt> Packets(const Bytes& bytes) {
  std::vector<PacketAt> packets;
  std::size_t at = 0;
  tessel::ch10pktheaderstruct header{};
  while (at + tessel::kCh10HeaderSize <= bytes.size() &&
         tessel::DecodeHeader(std::span<const std::uint8_t>(bytes).subspan(at), header) &&
         header.PacketLength >= tessel::kCh10HeaderSize) {
    packets.push_back({at, header.DataType, header.PacketLength});
    at += header.PacketLength;
  }
  return packets;
}

// The n-th packet of a data type (n from 0).
PacketAt Nth(const std::vector<PacketAt>& packets, std::uint8_t type, std::size_t n) {
  for (const PacketAt& p : packets) {
    if (p.type == type && n-- == 0) return p;
  }
  ADD_FAILURE() << "no packet " << n << " of type " << int{type};
  return packets.front();
}

void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Whether the run must read the damaged recording to its end.
enum class Walk { kWhole, kStopsEarly, kEither };

struct Damage {
  std::string name;
  std::function<Bytes(Bytes, const std::vector<PacketAt>&)> make;
  Walk walk = Walk::kEither;
};

std::vector<Damage> Damages() {
  using P = const std::vector<PacketAt>&;
  const auto cut = [](std::function<std::size_t(const Bytes&, P)> where) {
    return [where](Bytes b, P p) {
      b.resize(std::min(b.size(), where(b, p)));
      return b;
    };
  };
  const auto set_length = [](std::uint32_t length) {
    return [length](Bytes b, P p) {
      PutLe32(b, Nth(p, tessel::kDataTypePcmF1, 5).offset + 4, length);
      return b;
    };
  };
  const auto set_data_length = [](std::uint8_t type, std::uint32_t extra) {
    return [type, extra](Bytes b, P p) {
      const PacketAt at = Nth(p, type, 1);
      PutLe32(b, at.offset + 8, extra == 0xFFFFFFFFU ? extra : at.length + extra);
      return b;
    };
  };
  return {
      {"intact", [](Bytes b, P) { return b; }, Walk::kWhole},
      {"empty", cut([](const Bytes&, P) { return std::size_t{0}; })},
      {"inside the first header", cut([](const Bytes&, P) { return std::size_t{10}; }),
       Walk::kStopsEarly},
      {"only a header", cut([](const Bytes&, P) { return tessel::kCh10HeaderSize; }),
       Walk::kStopsEarly},
      {"inside the TMATS", cut([](const Bytes&, P p) { return p[0].length / 2; }),
       Walk::kStopsEarly},
      {"after the TMATS", cut([](const Bytes&, P p) { return std::size_t{p[0].length}; }),
       Walk::kWhole},
      {"inside a time header",
       cut([](const Bytes&, P p) { return Nth(p, tessel::kDataTypeTimeF1, 0).offset + 12; }),
       Walk::kStopsEarly},
      {"inside a PCM header",
       cut([](const Bytes&, P p) { return Nth(p, tessel::kDataTypePcmF1, 3).offset + 20; }),
       Walk::kStopsEarly},
      {"inside a PCM body",
       cut([](const Bytes&, P p) { return Nth(p, tessel::kDataTypePcmF1, 3).offset + 100; }),
       Walk::kStopsEarly},
      {"at a packet boundary", cut([](const Bytes&, P p) { return p[p.size() / 2].offset; }),
       Walk::kWhole},
      {"one byte short", cut([](const Bytes& b, P) { return b.size() - 1; }), Walk::kStopsEarly},
      // A damaged header is searched past: the walk reads on to the end.
      {"packet length 0", set_length(0), Walk::kWhole},
      {"packet length 23", set_length(23), Walk::kWhole},
      {"packet length 24", set_length(24), Walk::kWhole},
      {"packet length 0xFFFFFFFF", set_length(0xFFFFFFFFU), Walk::kWhole},
      {"PCM data length beyond the packet", set_data_length(tessel::kDataTypePcmF1, 1000),
       Walk::kWhole},
      {"PCM data length 0xFFFFFFFF", set_data_length(tessel::kDataTypePcmF1, 0xFFFFFFFFU),
       Walk::kWhole},
      {"time data length beyond the packet", set_data_length(tessel::kDataTypeTimeF1, 64),
       Walk::kWhole},
      {"TMATS data length 0xFFFFFFFF",
       [](Bytes b, P) {
         PutLe32(b, 8, 0xFFFFFFFFU);
         return b;
       }},
      {"header bit flips",
       [](Bytes b, P p) {
         std::mt19937 rng(11);
         for (std::size_t i = 1; i < p.size(); i += 3) {
           b[p[i].offset + rng() % tessel::kCh10HeaderSize] ^=
               static_cast<std::uint8_t>(1U << (rng() % 8));
         }
         return b;
       }},
      {"payload bit flips",
       [](Bytes b, P) {
         std::mt19937 rng(12);
         for (int i = 0; i < 2000; ++i)
           b[rng() % b.size()] ^= static_cast<std::uint8_t>(1U << (rng() % 8));
         return b;
       }},
      {"zero-filled stretch",
       [](Bytes b, P) {
         std::fill(b.begin() + static_cast<std::ptrdiff_t>(b.size() / 3),
                   b.begin() + static_cast<std::ptrdiff_t>(b.size() / 3 + 65536), 0);
         return b;
       }},
      {"TMATS replaced by junk",
       [](Bytes b, P p) {
         std::mt19937 rng(13);
         for (std::size_t i = tessel::kCh10HeaderSize + 4; i < p[0].length; ++i)
           b[i] = static_cast<std::uint8_t>(rng());
         return b;
       },
       Walk::kWhole},
      {"time with invalid BCD",
       [](Bytes b, P p) {
         for (const PacketAt& at : p) {
           if (at.type != tessel::kDataTypeTimeF1) continue;
           // Every BCD digit of both time words set to 15.
           for (std::size_t i = 0; i < 8; ++i)
             b[at.offset + tessel::kCh10HeaderSize + 4 + i] = 0xFF;
         }
         return b;
       },
       Walk::kWhole},
  };
}

TEST(ConvertDamaged, EveryDamagedRecordingEndsWithAnExplainedStatus) {
  tessel::test::TempDir dir;
  tessel::SynthOptions options;
  options.duration_seconds = 2.5;
  options.pcm[0].bit_rate = 500'000;
  options.pcm.push_back(options.pcm[0]);
  options.pcm[1].packing = tessel::SynthPacking::Packed;
  options.pcm[1].pattern_leads = false;
  Bytes intact;
  ASSERT_TRUE(tessel::GenerateSyntheticRecording(options, intact).ok);
  const std::vector<PacketAt> packets = Packets(intact);
  ASSERT_GT(packets.size(), 40U);
  ASSERT_EQ(packets.back().offset + packets.back().length, intact.size());

  long intact_rss_kb = 0;
  const std::vector<Damage> damages = Damages();
  for (std::size_t d = 0; d < damages.size(); ++d) {
    const Damage& damage = damages[d];
    SCOPED_TRACE(damage.name);
    const Bytes bytes = damage.make(intact, packets);
    const fs::path work = dir.path() / std::to_string(d);
    fs::create_directories(work);
    tessel::test::WriteWholeFile((work / "damaged.c10").string(), bytes);
    const CliRun run = RunCapped({"convert", (work / "damaged.c10").string(), "--project",
                                  (work / "damaged.prj").string(), "--json"},
                                 work, 120);
    ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal;
    // 0 complete, 1 nothing converted (or not a recording at all), 3 partial.
    ASSERT_TRUE(run.status == 0 || run.status == 1 || run.status == 3) << run.status;
    const auto json = nlohmann::json::parse(run.output, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << run.output;

    // A file that is not a recording at all gives only the "error" object.
    const auto report = json.value("run", nlohmann::json());
    const bool converted = report.is_object() && report.at("converted") == true &&
                           report.at("incomplete_archives").empty();
    const bool complete = converted && report.at("status") == "complete";
    EXPECT_EQ(run.status == 0, complete && json.value("errors", nlohmann::json::array()).empty()) << run.output;
    EXPECT_EQ(run.status == 3, converted && !complete) << run.output;
    if (report.is_object()) {
      // The summary says where and why the walk ended.
      const std::string end = report.at("end").at("reason");
      if (damage.walk == Walk::kWhole) {
        EXPECT_EQ(end, "complete") << run.output;
      }
      if (damage.walk == Walk::kStopsEarly) {
        EXPECT_NE(end, "complete") << run.output;
        EXPECT_LT(report.at("end").at("offset").get<std::size_t>(), bytes.size());
        EXPECT_FALSE(report.at("end").at("text").get<std::string>().empty());
      }
      for (const auto& stream : report.at("streams")) {
        // A whole archive holds at least its header; an incomplete one says why.
        if (stream.at("archive_ok") == true) {
          EXPECT_GE(stream.at("archive_bytes").get<std::int64_t>(), 5120);
        } else {
          EXPECT_TRUE(stream.at("error").is_string()) << run.output;
        }
        EXPECT_LE(stream.at("lost").get<std::uint64_t>(), stream.at("frames").get<std::uint64_t>());
      }
    }
    if (damage.name == "intact") {
      EXPECT_EQ(run.status, 0) << run.output;
      intact_rss_kb = run.max_rss_kb;
    } else {
      // The damage costs no memory to speak of beyond the intact recording's.
      EXPECT_LE(run.max_rss_kb, 2 * intact_rss_kb + 128 * 1024) << run.max_rss_kb;
    }
  }
}

}  // namespace

namespace {

// Damage in the middle of a recording at a known place: the bytes, the skipped ranges
// the summary must name, and the packets of the intact recording whose data is lost.
struct MiddleDamage {
  Bytes bytes;
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;  // offset, bytes
  std::vector<PacketAt> lost;
};

// The first packet starting at or after `at`.
std::size_t PacketFrom(const std::vector<PacketAt>& packets, std::size_t at) {
  std::size_t i = 0;
  while (i < packets.size() && packets[i].offset < at) ++i;
  return i;
}

struct MiddleCase {
  std::string name;
  std::function<MiddleDamage(const Bytes&, const std::vector<PacketAt>&, std::size_t)> make;
};

std::vector<MiddleCase> MiddleCases() {
  using P = const std::vector<PacketAt>&;
  // One packet's header changed (without its checksum): that packet alone is skipped.
  const auto header = [](std::function<void(Bytes&, std::size_t)> change) {
    return [change](const Bytes& intact, P p, std::size_t k) {
      MiddleDamage d{intact, {{p[k].offset, p[k].length}}, {p[k]}};
      change(d.bytes, p[k].offset);
      return d;
    };
  };
  return {
      {"a length field", header([](Bytes& b, std::size_t at) { PutLe32(b, at + 4, 0x00010000); })},
      {"a header byte", header([](Bytes& b, std::size_t at) { b[at + 17] ^= 0x10; })},
      {"a sync word", header([](Bytes& b, std::size_t at) { b[at] = 0x52; })},
      {"4 KiB of zeros",
       [](const Bytes& intact, P p, std::size_t k) {
         MiddleDamage d{intact, {}, {}};
         std::fill_n(d.bytes.begin() + static_cast<std::ptrdiff_t>(p[k].offset), 4096, 0);
         const std::size_t next = PacketFrom(p, p[k].offset + 4096);
         d.ranges.push_back({p[k].offset, p[next].offset - p[k].offset});
         d.lost.assign(p.begin() + static_cast<std::ptrdiff_t>(k),
                       p.begin() + static_cast<std::ptrdiff_t>(next));
         return d;
       }},
      {"a cut-and-spliced file",
       [](const Bytes& intact, P p, std::size_t k) {
         // Packet k's header stays whole but its body ends in packet k + 3's; the walk
         // takes packet k as it is and searches on from where it claims to end.
         const std::size_t cut = p[k].offset + 100;
         const std::size_t resume = p[k + 3].offset + 52;
         MiddleDamage d{Bytes(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(cut)),
                        {}, {}};
         d.bytes.insert(d.bytes.end(), intact.begin() + static_cast<std::ptrdiff_t>(resume),
                        intact.end());
         const std::size_t after_k = p[k].offset + p[k].length;  // in the spliced file
         const std::size_t next = PacketFrom(p, resume + (after_k - cut));
         const std::size_t next_spliced = p[next].offset - resume + cut;
         d.ranges.push_back({after_k, next_spliced - after_k});
         d.lost.assign(p.begin() + static_cast<std::ptrdiff_t>(k),
                       p.begin() + static_cast<std::ptrdiff_t>(next));
         return d;
       }},
  };
}

TEST(ConvertDamaged, DamageInTheMiddleCostsOnlyTheDamagedPackets) {
  tessel::test::TempDir dir;
  tessel::SynthOptions options;
  options.duration_seconds = 3;
  options.pcm[0].bit_rate = 400'000;
  options.pcm.push_back(options.pcm[0]);
  options.pcm[1].packing = tessel::SynthPacking::Packed;
  Bytes intact;
  const tessel::SynthResult synth = tessel::GenerateSyntheticRecording(options, intact);
  ASSERT_TRUE(synth.ok);
  const std::vector<PacketAt> packets = Packets(intact);

  const auto convert = [&dir](const Bytes& bytes, const std::string& name) {
    const fs::path work = dir.path() / name;
    fs::create_directories(work);
    tessel::test::WriteWholeFile((work / "rec.c10").string(), bytes);
    const CliRun run = RunCapped({"convert", (work / "rec.c10").string(), "--project",
                                  (work / "rec.prj").string(), "--json"},
                                 work, 120);
    EXPECT_EQ(run.signal, 0);
    return nlohmann::json::parse(run.output, nullptr, false);
  };
  // Locked frames per stream, by channel.
  const auto locked = [](const nlohmann::json& json) {
    std::map<std::int32_t, std::int64_t> frames;
    for (const auto& s : json.at("run").at("streams")) {
      frames[s.at("channel").get<std::int32_t>()] =
          s.at("frames").get<std::int64_t>() - s.at("lost").get<std::int64_t>();
    }
    return frames;
  };
  const nlohmann::json whole = convert(intact, "intact");
  ASSERT_FALSE(whole.is_discarded());
  ASSERT_EQ(whole.at("run").at("status"), "complete");
  const auto intact_frames = locked(whole);
  ASSERT_EQ(intact_frames.size(), 2U);

  // The middle PCM packet of the first stream.
  std::size_t k = 0;
  for (std::size_t n = 0, seen = 0; n < packets.size(); ++n) {
    if (packets[n].type == tessel::kDataTypePcmF1 && ++seen == 120) k = n;
  }
  ASSERT_GT(k, 0U);
  for (const MiddleCase& c : MiddleCases()) {
    SCOPED_TRACE(c.name);
    const MiddleDamage damage = c.make(intact, packets, k);
    const nlohmann::json json = convert(damage.bytes, c.name);
    ASSERT_FALSE(json.is_discarded());
    const auto& run = json.at("run");
    EXPECT_EQ(run.at("end").at("reason"), "complete");
    EXPECT_EQ(run.at("status"), "partial");
    // The summary names each damaged range.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    for (const auto& r : run.at("damage").at("skipped")) {
      ranges.push_back({r.at("offset").get<std::int64_t>(), r.at("bytes").get<std::int64_t>()});
      EXPECT_FALSE(r.at("reason").get<std::string>().empty());
    }
    EXPECT_EQ(ranges, damage.ranges);
    // So does the quality record, with the recording's time on either side.
    std::vector<std::pair<std::int64_t, std::int64_t>> quality_ranges;
    for (const auto& r : json.at("quality").at("recording").at("skipped")) {
      quality_ranges.push_back(
          {r.at("offset").get<std::int64_t>(), r.at("bytes").get<std::int64_t>()});
      EXPECT_TRUE(r.at("time_before").is_object());
      EXPECT_TRUE(r.at("time_after").is_object());
    }
    EXPECT_EQ(quality_ranges, damage.ranges);

    // Every stream keeps its frames but those of the lost packets, give or take the
    // frame at each side of the damage that the synchroniser spends finding its lock.
    const auto frames = locked(json);
    for (std::size_t s = 0; s < synth.streams.size(); ++s) {
      const auto channel = static_cast<std::int32_t>(synth.streams[s].channel_id);
      std::int64_t lost_bits = 0;
      for (const PacketAt& p : damage.lost) {
        tessel::ch10pktheaderstruct h{};
        tessel::DecodeHeader(std::span<const std::uint8_t>(intact).subspan(p.offset), h);
        if (h.ChannelId == channel) lost_bits += 8 * static_cast<std::int64_t>(h.DataLength - 4);
      }
      const std::int64_t frame_bits = synth.streams[s].frame_bits;
      const std::int64_t allowed = (lost_bits + frame_bits - 1) / frame_bits + 2;
      EXPECT_GE(frames.at(channel), intact_frames.at(channel) - allowed)
          << "stream " << s + 1 << ": " << lost_bits << " bits lost";
    }
  }
}

}  // namespace
