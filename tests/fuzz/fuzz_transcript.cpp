// Any bytes as a transcript: every memo made has a marker, numbers in order
// and an execution block inside the sound, and the memos survive a memo file.
#include <cstdint>
#include <string>
#include <string_view>

#include "memos/memo_file.h"
#include "memos/transcript_import.h"

using namespace kivrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the sound: rate and length below, at and above the
  // execution bound.
  static const struct {
    int rate, total;
  } kSounds[] = {{44100, 242550}, {44100, 1323000}, {16000, 441001}, {11025, 110250}};
  const auto& s = kSounds[data[0] % 4];
  TranscriptSound sound;
  sound.sampleRate = s.rate;
  sound.bitsPerSample = 16;
  sound.channelCount = 1 + data[0] / 4 % 2;
  sound.totalSamples = s.total;
  sound.maxExecutionSize = 441000;
  sound.freqHigh = 8000;

  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  MemoList list;
  std::vector<MarkerPlacement> markers;
  ParseTranscript(bytes, sound, {1000, 100}, "fuzz.trn", list, markers, nullptr);
  if (markers.size() != list.Count()) __builtin_trap();
  for (size_t i = 0; i < list.Count(); ++i) {
    const Memo& m = list.At(i);
    const CArchMemo& p = m.m_param;
    if (p.m_memoNo != int(i) || markers[i].groupId != int(i) || m.m_items.empty()) __builtin_trap();
    if (p.m_startPos < 0 || p.m_spanOffset < 0 || p.m_startPos + p.m_spanOffset >= sound.totalSamples)
      __builtin_trap();
    if (markers[i].y < 0 || markers[i].y >= 100 || markers[i].x < 0 || markers[i].x >= 1000) __builtin_trap();
    for (size_t k = 0; k < m.m_items.size(); ++k)
      if (m.m_items[k].m_itemNo != int(k) || m.m_items[k].m_freq < 500) __builtin_trap();
  }
  MemoList read;
  const MemoParseResult back = ParseMemoFile(SerializeMemoFile(list), &read);
  if (!back.complete || read.Count() != list.Count()) __builtin_trap();
  return 0;
}
