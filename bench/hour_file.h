// The one-hour two-channel 44.1 kHz file the loading and window benchmarks
// open (635 MB of noise at speech level), made once and kept in /tmp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analysis/wav_para.h"

namespace kivrel_bench {

// The first call in a process finds or writes the noise file, and later calls return the same
// path. A file left by an earlier run is judged by its length alone, so after changing the noise
// or the header, delete the old one.
inline const std::string& HourFile() {
  static const std::string path = [] {
    const std::string p = "/tmp/kivrel-bench-hour-stereo.wav";
    const uint32_t frames = 3600u * 44100u;
    // Two 16-bit channels take 4 bytes a frame: 158,760,000 frames give 635,040,000 bytes, which
    // fits 32 bits.
    const uint32_t dataBytes = frames * 4;
    std::FILE* probe = std::fopen(p.c_str(), "rb");
    if (probe) {
      std::fseek(probe, 0, SEEK_END);
      const long size = std::ftell(probe);
      std::fclose(probe);
      // A file cut short by an interrupted run fails this test and is written again.
      if (size == long(dataBytes) + 44) return p;
    }
    std::FILE* f = std::fopen(p.c_str(), "wb");
    uint8_t header[44];
    kivrel::FillCanonicalHeader(header, dataBytes, 44100, 2);
    std::fwrite(header, 1, 44, f);
    std::vector<int16_t> chunk(1 << 20);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> dist(-20000, 20000);
    for (auto& s : chunk) s = int16_t(dist(rng));
    // Counts bytes, not samples: the same 2,097,152-byte chunk goes out 302 times, then its first
    // 1,700,096 bytes.
    for (uint64_t written = 0; written < dataBytes;) {
      const size_t n = size_t(std::min<uint64_t>(chunk.size() * 2, dataBytes - written));
      std::fwrite(chunk.data(), 1, n, f);
      written += n;
    }
    std::fclose(f);
    return p;
  }();
  return path;
}

}  // namespace kivrel_bench
