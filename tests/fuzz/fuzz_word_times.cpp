// Any bytes as a word times file: it is refused with a reason or read into
// lines that hold together, written again and read back the same; following
// and mending them keeps every word inside its line and in order. The last
// bytes drive the follow model.
#include <cstdint>
#include <cstring>
#include <string>

#include "memos/script_follow.h"
#include "memos/word_times.h"

using namespace kivrel;

namespace {

// Line numbers must rise strictly from 0 or above. Placed words may touch but not overlap: in a
// line from 1.0 to 3.0, after a word ending at 1.5 the next may start at 1.5 but not at 1.4.
// Unplaced words are passed over and leave the bound as it was.
void CheckHoldsTogether(const WordTimes& times) {
  int previous = -1;
  for (const TimedLine& line : times.lines) {
    if (line.line <= previous) __builtin_trap();
    previous = line.line;
    if (line.placed && line.end_s < line.start_s) __builtin_trap();
    if (line.placed && line.notSpoken) __builtin_trap();
    double last = line.start_s;
    for (const TimedWord& w : line.words) {
      if (!w.placed) continue;
      if (!line.placed || w.start_s < last || w.end_s < w.start_s || w.end_s > line.end_s) __builtin_trap();
      last = w.end_s;
    }
  }
}

// Compares the written form with its own rereading, not with the input bytes, which may be laid
// out differently.
void CheckRoundTrip(const WordTimes& times) {
  const std::string json = WordTimesJson(times);
  const WordTimesRead again = ParseWordTimes(json);
  if (!again.ok || again.times.lines.size() != times.lines.size()) __builtin_trap();
  if (WordTimesJson(again.times) != json) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const WordTimesRead read = ParseWordTimes(bytes);
  if (!read.ok) {
    if (read.error.empty() || !read.times.lines.empty()) __builtin_trap();
    return 0;
  }
  CheckHoldsTogether(read.times);
  CheckRoundTrip(read.times);

  ScriptFollow follow(read.times, 3600);
  const int lines = int(read.times.lines.size());
  // Each step takes four bytes from the end, for at most 16 steps; the same bytes were also parsed
  // as part of the file.
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    // Ranges from -1 to one past the last index, to try both edges. With 2 lines, byte 5 gives 2,
    // byte 7 gives 1 - 1 = 0 and byte 21 gives 0 - 1 = -1.
    const int line = lines ? data[size - 1 - i] % (lines + 1) - (data[size - 1 - i] % 7 == 0) : -1;
    const WordRef word{line, int(data[size - 2 - i] % 9) - 1};
    const double t = double(data[size - 3 - i]) / 8.0;
    follow.LitAt(t);
    follow.PlayStart(word);
    follow.RangeOfWords(word, {line + 1, 0});
    // Undo and Redo are called even with no history, and 8 edits nothing.
    switch (data[size - 4 - i] % 9) {
      case 0: follow.MoveLineStart(line, t); break;
      case 1: follow.MoveLineEnd(line, t); break;
      case 2: follow.MoveWordStart(word, t); break;
      case 3: follow.MoveWordEnd(word, t); break;
      case 4: follow.MarkNotSpoken(line); break;
      case 5: follow.PlaceLine(line, t, t + 1.5); break;
      case 6: follow.Undo(); break;
      case 7: follow.Redo(); break;
      default: break;
    }
    CheckHoldsTogether(follow.Times());
  }
  CheckRoundTrip(follow.Times());
  while (follow.CanUndo()) follow.Undo();
  // Undoing every edit must bring back exactly the times that were read.
  if (WordTimesJson(follow.Times()) != WordTimesJson(read.times)) __builtin_trap();
  return 0;
}
