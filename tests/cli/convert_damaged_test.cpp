// tessel-cli convert on damaged recordings. A synthetic recording (TMATS, time and two
// PCM streams) is damaged in the ways recordings arrive damaged: cut at every kind of
// boundary, bits flipped in headers and payloads, packet lengths of 0, 23, 24 and
// 0xFFFFFFFF, data lengths beyond the packet, zero-filled stretches, TMATS replaced by
// binary junk, time packets with invalid BCD digits, a recording of only a header.
// For each the command must end on its own (a CPU-time limit catches a hang), exit
// with 0 or 1 (a crash or a sanitizer report is neither), print a summary that
// explains a failing status, and keep its memory near that of the intact recording.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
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
      {"packet length 0", set_length(0), Walk::kStopsEarly},
      {"packet length 23", set_length(23), Walk::kStopsEarly},
      {"packet length 24", set_length(24)},
      {"packet length 0xFFFFFFFF", set_length(0xFFFFFFFFU), Walk::kStopsEarly},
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
