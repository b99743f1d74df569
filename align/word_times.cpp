/*
 * Turns frames into word times in seconds, and word times into the stretches of lines.
 * SeparateOverlaps sends a word that starts before its placed predecessor's end through PlaceWord
 * again, which rewrites it in place. LinesOf copies the times it finds, so later changes to the
 * words do not reach its lines.
 */
#include "align/word_times.h"

#include <algorithm>
#include <cmath>

#include "align/kept_frames.h"

namespace kivrel {

void PlaceWord(std::vector<AlignedWord>& words, size_t index, const FrameEnergy& energy, long long first,
               long long last) {
  AlignedWord& w = words[index];
  w.placed = true;
  const bool firstOfLine = index == 0 || words[index - 1].line != w.line;
  const bool lastOfLine = index + 1 == words.size() || words[index + 1].line != w.line;
  TrimToSound(energy, firstOfLine, lastOfLine, first, last);
  w.start_s = static_cast<double>(first) / kAlignFramesPerSecond;
  // `last` is inclusive: frames 10 to 19 end where frame 20 begins.
  w.end_s = static_cast<double>(last + 1) / kAlignFramesPerSecond;
}

void SeparateOverlaps(std::vector<AlignedWord>& words, const FrameEnergy& energy) {
  const long long frames = static_cast<long long>(energy.dB.size());
  double before_s = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    AlignedWord& w = words[i];
    if (!w.placed) continue;
    if (w.start_s < before_s) {
      // From the next sound, past the word's own end if it lay wholly inside.
      long long firstFrame = std::llround(before_s * kAlignFramesPerSecond), sound = firstFrame;
      while (sound < frames && energy.dB[static_cast<size_t>(sound)] < energy.threshold) ++sound;
      if (sound < frames) firstFrame = sound;
      // Minus one turns the end time back into an inclusive frame. A word left behind gets three
      // frames: with sound at 27 and an old last frame of 19, it takes 27 to 29 before trimming.
      const long long lastFrame = std::max(firstFrame + 2, std::llround(w.end_s * kAlignFramesPerSecond) - 1);
      PlaceWord(words, i, energy, firstFrame, lastFrame);
    }
    before_s = w.end_s;
  }
}

std::vector<AlignedLine> LinesOf(const std::vector<AlignedWord>& words) {
  std::vector<AlignedLine> lines;
  for (const AlignedWord& w : words) {
    // A line's words have to stand together, or it gets a second entry.
    if (lines.empty() || lines.back().line != w.line) {
      AlignedLine line;
      line.line = w.line;
      lines.push_back(line);
    }
    AlignedLine& line = lines.back();
    ++line.wordCount;
    if (!w.placed) continue;
    if (!line.placed) line.start_s = w.start_s;
    line.placed = true;
    line.end_s = w.end_s;
    ++line.placedWords;
  }
  return lines;
}

}  // namespace kivrel
