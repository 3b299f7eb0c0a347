// Writes the seed corpora of the fuzz targets: tessel_fuzz_seeds OUT [RECORDINGS_DIR]
// makes OUT/<target>/ for every target and fills it from the synthetic generator, the
// program's own writers (DDbase, PBIN, archives; raw-stream inputs of DDbase patches and
// the generator's packets), small texts, and the first packets, first 64 KiB and last
// 64 KiB of each sample recording in RECORDINGS_DIR (when given and present).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ch10/data_types.h"
#include "ch10/packet.h"
#include "ch10/synthetic.h"
#include "fuzz_support.h"
#include "pcm/archive.h"
#include "pdbase/pdbase.h"
#include "pdbase/pdbase_binary.h"
#include "pdbase/pdbase_generate.h"
#include "setup/ddbase_file.h"
#include "setup/decom_setup.h"

namespace fs = std::filesystem;
using namespace tessel;

namespace {

fs::path g_out;

void Put(const std::string& target, const std::string& name, std::span<const std::uint8_t> bytes) {
  const fs::path dir = g_out / target;
  fs::create_directories(dir);
  std::ofstream file(dir / name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void PutText(const std::string& target, const std::string& name, const std::string& text) {
  Put(target, name,
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                    text.size()));
}

// --- Raw streams: a DDbase image patched to a stream's layout, and its packets ---

// One patch of the raw-stream target: `bytes` written `count` times from `offset`.
void PutPatch(std::vector<std::uint8_t>& seed, std::size_t offset,
              std::span<const std::uint8_t> bytes, std::uint16_t count) {
  for (int i = 0; i < 4; ++i) seed.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
  seed.push_back(static_cast<std::uint8_t>(bytes.size()));
  seed.push_back(static_cast<std::uint8_t>(count));
  seed.push_back(static_cast<std::uint8_t>(count >> 8));
  seed.insert(seed.end(), bytes.begin(), bytes.end());
}

// A raw-stream input: the flags, three patches that turn the default DDbase image into
// one holding `decom` (its fields before the word table, word 0's entry for every word,
// the bit synchroniser's bit rate), and the packets (CSDW, payload) of a recording.
std::vector<std::uint8_t> RawStreamSeed(std::uint8_t flags, const decomsetupstruct& decom,
                                        const std::vector<std::uint8_t>& recording,
                                        std::uint8_t data_type) {
  constexpr std::size_t kDecomAt = 29;
  constexpr std::size_t kBitSyncAt = 328307;
  constexpr std::size_t kMaxSeedBytes = 60'000;
  std::vector<std::uint8_t> image(sizeof(decomsetupstruct));
  RecordToBytes(decom, image);
  std::vector<std::uint8_t> seed = {flags, 3};
  const std::size_t table = offsetof(decomsetupstruct, WdArray);
  PutPatch(seed, kDecomAt, std::span<const std::uint8_t>(image).first(table), 1);
  PutPatch(seed, kDecomAt + table,
           std::span<const std::uint8_t>(image).subspan(table, sizeof(decomwordstruct)),
           kDecomMaxWords);
  const std::int32_t rate = decom.BitRate;
  std::array<std::uint8_t, 4> rate_bytes{};
  std::memcpy(rate_bytes.data(), &rate, sizeof rate);
  PutPatch(seed, kBitSyncAt + offsetof(bitsyncsetupstruct, BitRate), rate_bytes, 1);

  for (std::size_t at = 0; at + kCh10HeaderSize <= recording.size();) {
    ch10pktheaderstruct header{};
    if (!DecodeHeader(std::span<const std::uint8_t>(recording).subspan(at), header) ||
        header.PacketLength < kCh10HeaderSize || at + header.PacketLength > recording.size()) {
      break;
    }
    const std::size_t csdw_at = at + kCh10HeaderSize + CsdwOffset(header);
    const std::size_t payload_at = csdw_at + kCh10CsdwSize;
    const std::size_t payload = header.DataLength > kCh10CsdwSize
                                    ? std::min<std::size_t>(header.DataLength - kCh10CsdwSize,
                                                            at + header.PacketLength - payload_at)
                                    : 0;
    if (header.DataType == data_type && payload_at <= at + header.PacketLength) {
      const std::size_t taken = std::min<std::size_t>(payload, 65535);
      if (seed.size() + taken + 7 > kMaxSeedBytes) break;
      seed.insert(seed.end(), recording.begin() + static_cast<std::ptrdiff_t>(csdw_at),
                  recording.begin() + static_cast<std::ptrdiff_t>(payload_at));
      seed.push_back(static_cast<std::uint8_t>(taken));
      seed.push_back(static_cast<std::uint8_t>(taken >> 8));
      seed.insert(seed.end(), recording.begin() + static_cast<std::ptrdiff_t>(payload_at),
                  recording.begin() + static_cast<std::ptrdiff_t>(payload_at + taken));
      seed.push_back(5);  // ms to the next packet
    }
    at += header.PacketLength;
  }
  return seed;
}

// The decom setup a raw PCM stream of the generator would be given.
std::unique_ptr<decomsetupstruct> RawPcmSetup(const SynthPcmStream& pcm) {
  auto decom = NewDecomSetup();
  decom->WordsPerFrame = static_cast<std::int16_t>(pcm.words_per_frame);
  decom->WdArrayLength = decom->WordsPerFrame;
  decom->CommonWordLength = static_cast<std::uint8_t>(pcm.word_length);
  for (decomwordstruct& word : decom->WdArray) word.iWdLen = pcm.word_length;
  decom->FramesPerInterrupt = 3;
  decom->BitRate = static_cast<std::int32_t>(pcm.bit_rate);
  return decom;
}

void RawStreamSeeds(const std::string& name, const SynthOptions& options,
                    const std::vector<std::uint8_t>& recording) {
  if (!options.pcm.empty()) {
    const auto decom = RawPcmSetup(options.pcm[0]);
    Put("raw_stream_fuzz", "pcm_" + name + ".bin",
        RawStreamSeed(0, *decom, recording, kDataTypePcmF1));
  }
  if (!options.video.empty()) {
    auto decom = NewDecomSetup();
    SetVideoDecomDefaults(*decom);
    Put("raw_stream_fuzz", "video_" + name + ".bin",
        RawStreamSeed(1, *decom, recording, kDataTypeVideoF0));
  }
}

// A setup whose words claim 2^31 - 1 bits, taken past the DDbase reader's checks.
void RawStreamHugeWords(const SynthOptions& options, const std::vector<std::uint8_t>& recording) {
  auto decom = RawPcmSetup(options.pcm[0]);
  for (decomwordstruct& word : decom->WdArray) word.iWdLen = 0x7FFFFFFF;
  Put("raw_stream_fuzz", "huge_words.bin", RawStreamSeed(2, *decom, recording, kDataTypePcmF1));
}

// --- Archives, as the archive writer makes them ---

void Archives() {
  struct Case {
    const char* name;
    int words;
    int frames_per_interrupt;
    int records;
  };
  const fs::path scratch = g_out / "ark_scratch";
  fs::create_directories(scratch);
  for (const Case c : {Case{"small", 4, 2, 3}, Case{"wide", 256, 1, 2}, Case{"empty", 8, 4, 0},
                       Case{"many_frames", 1, 40, 5}}) {
    auto decom = NewDecomSetup();
    decom->WordsPerFrame = static_cast<std::int16_t>(c.words);
    decom->FramesPerInterrupt = static_cast<std::int16_t>(c.frames_per_interrupt);
    decom->NumSubframes = 4;
    const std::string path = (scratch / (std::string(c.name) + ".ARK")).string();
    ArkFile file;
    file.SetYearSource([] { return 2024; });
    if (!file.Create(path)) continue;
    const arkheaderstruct header = BuildArkHeader(*decom, 0, "SEED.B72", ArkTagNames());
    const ArkLineOffsets offsets = WriteArkHeader(file, header);
    const auto slice = static_cast<std::size_t>(c.words + kArkFrameHeaderWordCount);
    double t = 86'400.0 * 100 + 3'723.5;
    for (int r = 0; r < c.records; ++r) {
      std::vector<std::uint16_t> serial;
      const double stamp = t;
      for (int f = 0; f < c.frames_per_interrupt; ++f, t += 0.001) {
        for (std::uint16_t word : ArkFrameHeaderWords(f % 4, t)) serial.push_back(word);
        for (std::size_t w = kArkFrameHeaderWordCount; w < slice; ++w) {
          serial.push_back(static_cast<std::uint16_t>(static_cast<std::size_t>(r) * 0x100 + w));
        }
      }
      WriteArkRecord(file, stamp, serial, ArkDeviceValues(stamp, decom->BitRate, 2));
    }
    if (c.records > 0) {
      UpdateArkTimes(file, offsets.start_line, 86'400.0 * 100 + 3'723.5, offsets.stop_line, t);
    }
    if (!file.Close()) continue;  // no seed from a file that did not reach the disk
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    Put("archive_fuzz", std::string(c.name) + ".ARK", bytes);
  }
  fs::remove_all(scratch);
}

// Short synthetic recordings covering the generator's layouts, and their TMATS texts.
void Synthetic() {
  struct Case {
    const char* name;
    SynthOptions options;
  };
  std::vector<Case> cases;
  SynthOptions base;
  base.duration_seconds = 0.05;
  base.packet_ms = 5.0;
  base.pcm[0].bit_rate = 200'000;
  base.pcm[0].words_per_frame = 32;
  cases.push_back({"throughput", base});

  SynthOptions trailing = base;
  trailing.pcm[0].pattern_leads = false;
  trailing.pcm[0].word_length = 12;
  trailing.pcm[0].bit_offset = 37;
  cases.push_back({"trailing", trailing});

  SynthOptions packed = base;
  packed.pcm[0].packing = SynthPacking::Packed;
  packed.pcm.push_back(base.pcm[0]);
  packed.pcm[1].packing = SynthPacking::Unpacked;
  packed.pcm[1].align32 = true;
  packed.pcm[1].pattern = 0xEB90;
  packed.pcm[1].pattern_length = 16;
  cases.push_back({"packed", packed});

  SynthOptions video = base;
  video.video.push_back(SynthVideoStream{});
  video.video[0].bit_rate = 200'000;
  video.start_day = 366;
  video.start_seconds = 86'399.5;
  cases.push_back({"video", video});

  SynthOptions noisy = base;
  noisy.duration_seconds = 0.2;
  noisy.pcm[0].noise_bursts_per_second = 50;
  noisy.pcm[0].subframes = 16;
  noisy.packet_ms = 20.0;
  cases.push_back({"noisy", noisy});

  SynthOptions many = base;
  many.duration_seconds = 0.02;
  many.pcm.assign(8, base.pcm[0]);
  cases.push_back({"eight", many});

  SynthOptions indexed = base;
  indexed.duration_seconds = 2.5;
  indexed.pcm[0].bit_rate = 4'000;
  indexed.video.push_back(SynthVideoStream{});
  indexed.video[0].bit_rate = 16'000;
  indexed.index = true;
  cases.push_back({"indexed", indexed});

  // Small nodes and roots, so that a chain of roots fits the index target's inputs.
  SynthOptions chained = base;
  chained.duration_seconds = 20;
  chained.packet_ms = 100.0;
  chained.pcm[0].bit_rate = 1'000;
  chained.max_payload_bytes = 256;
  chained.index = true;
  cases.push_back({"chained", chained});

  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    const SynthResult result = GenerateSyntheticRecording(c.options, bytes);
    if (!result.ok) {
      std::fprintf(stderr, "seed %s: %s\n", c.name, result.error.c_str());
      continue;
    }
    Put("recording_fuzz", std::string("synth_") + c.name + ".c10", bytes);
    if (c.options.index) Put("index_fuzz", std::string("synth_") + c.name + ".c10", bytes);
    PutText("tmats_fuzz", std::string("synth_") + c.name + ".tmats", SyntheticTmatsText(c.options));
    RawStreamSeeds(c.name, c.options, bytes);
    if (std::string(c.name) == "throughput") RawStreamHugeWords(c.options, bytes);
  }
}

// The first packet's body after the CSDW (the TMATS text) of a recording's bytes.
std::vector<std::uint8_t> FirstPacketText(const std::vector<std::uint8_t>& bytes) {
  ch10pktheaderstruct header{};
  if (!DecodeHeader(bytes, header) || header.PacketLength < kCh10HeaderSize) return {};
  const std::size_t start = kCh10HeaderSize + CsdwOffset(header) + kCh10CsdwSize;
  const std::size_t end = std::min<std::size_t>(header.PacketLength, bytes.size());
  if (start >= end) return {};
  return {bytes.begin() + static_cast<std::ptrdiff_t>(start),
          bytes.begin() + static_cast<std::ptrdiff_t>(end)};
}

void Samples(const fs::path& dir) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    if (entry.path().extension() != ".c10") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes(64 * 1024);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    const std::string stem = entry.path().stem().string();
    Put("recording_fuzz", "sample_" + stem + ".c10", bytes);
    // The end of the file, where an index's root is.
    const auto size = static_cast<std::int64_t>(fs::file_size(entry.path(), error));
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(std::min<std::int64_t>(size, 64 * 1024)));
    file.clear();
    file.seekg(size - static_cast<std::int64_t>(tail.size()));
    file.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    if (!error && file) Put("index_fuzz", "sample_" + stem + ".c10", tail);
    const std::vector<std::uint8_t> tmats = FirstPacketText(bytes);
    if (!tmats.empty()) Put("tmats_fuzz", "sample_" + stem + ".tmats", tmats);
  }
}

void Ddbase() {
  std::vector<std::uint8_t> raw{1};
  const std::vector<std::uint8_t> image = fuzz::DefaultDdbaseImage();
  raw.insert(raw.end(), image.begin(), image.end());
  Put("ddbase_fuzz", "whole.bin", raw);
  raw.resize(1 + kDdbaseFileBytes / 2);
  Put("ddbase_fuzz", "half.bin", raw);
  // Patches over the good image (the first byte even).
  const std::vector<std::uint8_t> patches[] = {
      {0},
      {0, 0, 0, 0, 0, 1, 0, 0, 0},
      {2, 0xFF, 0xFF, 0xFF, 0x7F, 0x10, 0x20, 0x30, 0x40, 7, 0, 0},
      {4, 0x01, 0x00, 0x00, 0x00, 4, 0x03, 0x01, 0x00, 0x00, 0x1D, 0x00, 0x00, 0x00}};
  int n = 0;
  for (const auto& p : patches) Put("ddbase_fuzz", "patch" + std::to_string(n++) + ".bin", p);
}

void Pbin() {
  const fs::path scratch = g_out / "pbin_scratch";
  fs::create_directories(scratch);
  struct Case {
    const char* name;
    int words;
    int subframes;
  };
  for (const Case c : {Case{"small", 6, 1}, Case{"subframes", 8, 4}}) {
    auto decom = NewDecomSetup();
    decom->WordsPerFrame = static_cast<std::int16_t>(c.words);
    decom->NumSubframes = static_cast<std::int16_t>(c.subframes);
    pdbaseclass database(0);
    GeneratePcmPdbase(*decom, database);
    const std::string path = (scratch / (std::string(c.name) + ".pbin")).string();
    if (!SaveToFilePDbaseBinary(database.header, path, database.Params())) continue;
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    if (bytes.size() <= 16384) Put("pbin_fuzz", std::string(c.name) + ".pbin", bytes);
  }
  fs::remove_all(scratch);
  Put("pbin_fuzz", "header_only.pbin", std::vector<std::uint8_t>(kPdbaseHeaderSize, 0));
}

void Texts() {
  PutText("ini_fuzz", "options.txt",
          "Program Options\\xPDbaseDir\\x/data/pdbase\\x[Program Options]\r\nOrigFileDir=/data\r\n"
          "ScreenX=1024\r\nScreenY=768\r\n\r\n[Other]\r\nKey=Value\r\n");
  PutText("ini_fuzz", "new_key.txt", "Section\\xNew\\x42\\x[section]\r\n  new = 7\r\n; note\r\n");
  PutText("ini_fuzz", "empty.txt", "A\\xB\\xC\\x");
  PutText("ini_fuzz", "bare.txt", "S\\xK\\xV\\xK=1\n[S\nS]\n=x\n[ S ]\r\nk=2");

  for (const char* text : {"FE6B2840", "0xFE6B2840", "11111010111100110010", "7X7X", "o1234567",
                           "$EB90", "  1a cf fc 1d  ", "XXXXXXXXXXXXXXXX", "0X"}) {
    PutText("pattern_text_fuzz",
            std::string("p") + std::to_string(std::hash<std::string>{}(text) % 100000) + ".txt",
            std::string(text) + "\x02\x10");
  }

  const char* formulas[] = {"XOR 0xFF;AND 255;SHL 2",
                            "BYTESWAP;INVERT",
                            "MULT 3;DIV 0;ADD 65536",
                            "ROR 17;ROL 1;SHR 0x10;SUB 1;OR 0x8000",
                            ";;;;",
                            "AND 0x"};
  int n = 0;
  for (const char* formula : formulas)
    PutText("preprocess_fuzz", "f" + std::to_string(n++) + ".txt", formula);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT [RECORDINGS_DIR]\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  fs::create_directories(g_out);
  Synthetic();
  if (argc > 2) Samples(argv[2]);
  Ddbase();
  Pbin();
  Archives();
  Texts();
  return 0;
}
