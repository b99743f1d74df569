// Small WAV files for tests, including deliberately broken ones.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <string_view>
#include <vector>

namespace kivrel_test {

struct WavSpec {
  const char* riff = "RIFF";
  const char* wave = "WAVE";
  const char* fmt = "fmt ";
  uint32_t fmtLength = 16;
  int16_t channels = 1;
  uint32_t sampleRate = 44100;
  uint16_t bits = 16;
  const char* data = "data";
  int64_t dataBytes = -1;  // stated size; -1: the size of the samples
  uint16_t formatTag = 1;  // 0xFFFE: the extensible header (give fmtLength 40)
  uint16_t subFormat = 1;  // the extensible header's sub-format
  std::vector<uint8_t> between;  // whole chunks written between "fmt " and "data"
};

// One chunk: id, size, body and the pad byte after an odd body.
inline std::vector<uint8_t> MakeChunk(const char* id, const std::string& body) {
  std::vector<uint8_t> out(id, id + 4);
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(body.size() >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2) out.push_back(0);
  return out;
}

// A LIST/INFO chunk as editors and converters write it: a title of odd
// length with its pad byte, and the converter's name.
inline std::vector<uint8_t> MakeListInfoChunk() {
  const std::string name("Kivrel test take\0", 17);  // INAM with its NUL: odd
  std::string body = "INFO";
  body += "INAM";
  for (int i = 0; i < 4; ++i) body.push_back(char(name.size() >> (8 * i)));
  body += name;
  body.push_back('\0');  // the sub-chunk's own pad
  body += "ISFT";
  const std::string soft("Lavf58.76.100\0", 14);
  for (int i = 0; i < 4; ++i) body.push_back(char(soft.size() >> (8 * i)));
  body += soft;
  return MakeChunk("LIST", body);
}

inline void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Writes the header of spec (with an 18-byte format chunk when fmtLength is 18)
// followed by the interleaved samples.
inline std::vector<uint8_t> MakeWavBytes(const WavSpec& spec, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  const uint32_t dataBytes = spec.dataBytes >= 0 ? uint32_t(spec.dataBytes) : uint32_t(samples.size() * 2);
  out.insert(out.end(), spec.riff, spec.riff + 4);
  PutLe(out, dataBytes + 20 + spec.fmtLength + uint32_t(spec.between.size()), 4);
  out.insert(out.end(), spec.wave, spec.wave + 4);
  out.insert(out.end(), spec.fmt, spec.fmt + 4);
  PutLe(out, spec.fmtLength, 4);
  PutLe(out, spec.formatTag, 2);
  PutLe(out, uint16_t(spec.channels), 2);
  PutLe(out, spec.sampleRate, 4);
  PutLe(out, spec.sampleRate * spec.bits / 8, 4);
  PutLe(out, spec.bits / 8, 2);
  PutLe(out, spec.bits, 2);
  std::vector<uint8_t> extra(spec.fmtLength > 16 ? spec.fmtLength - 16 : 0, 0);
  if (extra.size() >= 2) extra[0] = uint8_t(extra.size() - 2);  // cbSize
  if (extra.size() >= 24) {
    extra[2] = uint8_t(spec.bits);  // valid bits
    extra[8] = uint8_t(spec.subFormat);
    extra[9] = uint8_t(spec.subFormat >> 8);
    const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    std::memcpy(extra.data() + 10, tail, 14);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), spec.between.begin(), spec.between.end());
  out.insert(out.end(), spec.data, spec.data + 4);
  PutLe(out, dataBytes, 4);
  for (int16_t s : samples) PutLe(out, uint16_t(s), 2);
  return out;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/kivrel-test-" + std::to_string(::getpid()) + "-" + name;
}

// A harmonic tone: pitch hz with a few overtones, amplitude up to ~20000.
inline std::vector<int16_t> HarmonicTone(int count, double rate, double hz, double amplitude = 6000) {
  std::vector<int16_t> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    double v = 0;
    for (int h = 1; h <= 5; ++h) v += amplitude / h * std::sin(2 * M_PI * hz * h * i / rate);
    out[size_t(i)] = int16_t(std::lround(v));
  }
  return out;
}

}  // namespace kivrel_test
