/*
 * Turns a play range into a cursor that timer ticks advance, and decides whether a tick may also
 * analyse the spectrum under it. ForRange takes the duration from the slowed length but the step
 * from the range's own length, so a slower play crosses the same samples in more, smaller steps.
 */
#include "sound/play_cursor.h"

#include <cmath>

#include "analysis/work_memory.h"

namespace kivrel {

int RangeDurationMs(long long length, int sampleRate) {
  if (sampleRate <= 0) return 0;
  // Floating point, then truncated: integer arithmetic rounds differently by
  // a millisecond now and then.
  return int(double(length) / sampleRate * 1000.0);
}

int CursorStep(int length, int remainingMs) {
  // The + 1 keeps the divisor at 1 for plays under 100 ms. For 16000 samples lasting 1000 ms it is
  // 11, giving a step of 1454.
  const int divisor = remainingMs / kCursorStepMs + 1;
  return divisor > 0 ? length / divisor : 0;
}

long long SlowedLength(long long length, double speed) {
  return speed > 0 && speed != 1.0 ? std::llround(double(length) / speed) : length;
}

PlayCursor PlayCursor::ForRange(PlayRange range, int sampleRate, double speed) {
  PlayCursor c;
  c.active = true;
  c.remainingMs = RangeDurationMs(SlowedLength(range.length, speed), sampleRate);
  c.cursor = range.start;
  c.step = CursorStep(range.length, c.remainingMs);
  c.limitEnd = range.end();
  return c;
}

CursorTick TickCursor(PlayCursor& c) {
  CursorTick tick;
  if (!c.active) {
    tick.finished = true;
    return tick;
  }
  c.cursor += c.step;
  tick.position = c.cursor;
  tick.show = c.cursor >= 0 && c.cursor < c.limitEnd;
  c.remainingMs -= kCursorStepMs;
  if (c.remainingMs <= 0) {
    tick.finished = true;
    // The reset also wipes limitEnd, so a caller that needs the range end must read it before the
    // tick, as OnCursorTimer does.
    c = PlayCursor();
  }
  return tick;
}

bool LiveSpectrumWanted(bool noSpectrum, bool canvasShowsSpectrum, const CWorkMemory& work, int cursor,
                        int rangeEnd) {
  if (noSpectrum || !canvasShowsSpectrum || !work.HasArrays()) return false;
  const int n = work.m_ssftSize;
  if (n > 4096 || work.m_senseMode != 0) return false;
  if (cursor < 0 || cursor >= rangeEnd - n) return false;
  return cursor + n <= work.m_spanLength;
}

}  // namespace kivrel
