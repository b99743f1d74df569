// The play cursor that runs over a waveform panel while a range plays. Its
// timer fires every 94 ms but the cursor moves by a nominal 100 ms each time,
// so it ends slightly ahead of the sound; the step divides the range into
// (duration / 100 + 1) parts.
#pragma once

#include "sound/play_image.h"

namespace kivrel {

class CWorkMemory;

constexpr int kCursorTickMs = 94;
constexpr int kCursorStepMs = 100;

// trunc(length / rate x 1000): the time a range plays, in milliseconds.
int RangeDurationMs(long long length, int sampleRate);
// length / (remaining / 100 + 1) in integers; 0 when that divisor is not positive.
int CursorStep(int length, int remainingMs);

// Samples a range of `length` samples lasts when played at `speed` of its pace.
long long SlowedLength(long long length, double speed);

struct PlayCursor {
  bool active = false;
  int remainingMs = 0;
  int cursor = 0;    // samples of the span
  int step = 0;      // samples per tick
  int limitEnd = 0;  // shown only below this (the end of the range it runs over)

  // A play of `range` at `sampleRate`: the cursor starts at the range start.
  // Runs over `range` in the time it takes to play at `speed` of its pace.
  static PlayCursor ForRange(PlayRange range, int sampleRate, double speed = 1.0);
};

struct CursorTick {
  bool show = false;      // move the panel's play cursor to `position`
  int position = 0;
  bool finished = false;  // stop the timer, clear the cursor, reset the state
};

// One timer tick: cursor += step; shown while 0 <= cursor < limitEnd;
// remaining -= 100, and the cursor is finished (inactive) at 0 or below.
CursorTick TickCursor(PlayCursor& cursor);

// Whether a tick shows the live spectrum at the cursor: the learner did not
// tick "&周波数非表示", the canvas shows the single-frame spectrum, the frame
// size is at most 4096 in normal sense mode, and the frame at the cursor lies
// before the range end (cursor < range end - N) and inside the span.
bool LiveSpectrumWanted(bool noSpectrum, bool canvasShowsSpectrum, const CWorkMemory& work, int cursor,
                        int rangeEnd);

}  // namespace kivrel
