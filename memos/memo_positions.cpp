/*
 * Converts between stored fractions, pixels and frequencies, computing in double and narrowing
 * only at the end. Ratios grow downwards while frequencies grow upwards, so the frequency
 * conversions invert the axis. Placing the markers of a list runs each memo's stored marker ratios
 * through the same pixel conversion.
 */
#include "memo_positions.h"

#include <climits>
#include <cmath>

namespace kivrel {

namespace {

// Casting NaN or an out-of-range double to int is undefined, so both are caught before the cast,
// which truncates towards zero.
int ClampToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= double(INT_MAX)) return INT_MAX;
  if (value <= double(INT_MIN)) return INT_MIN;
  return int(value);
}

}  // namespace

float RatioFromPixel(int pixel, int size) { return size > 0 ? float(double(pixel) / double(size)) : 0.0f; }

int PixelFromRatio(int size, float ratio) { return ClampToInt(double(size) * double(ratio)); }

int FreqFromRatio(int freqLow, int freqHigh, float yRatio) {
  return ClampToInt((double(freqHigh) - double(freqLow)) * (1.0 - double(yRatio)) + double(freqLow));
}

bool FreqInDisplayedRange(int freq, int freqLow, int freqHigh) { return freq >= freqLow && freq <= freqHigh; }

float RatioFromFreq(int freq, int freqLow, int freqHigh) {
  if (freqHigh == freqLow) return 0.0f;
  return float((double(freqHigh) - double(freq)) / (double(freqHigh) - double(freqLow)));
}

int MarkerRow(long long number, int height) {
  // With height 40 the wrap is 36: memos 0 to 3 land on 0, 10, 20 and 30, and memo 4 on 40 mod 36
  // = 4.
  const long long wrap = (long long)(double(height) * 0.9);
  if (wrap <= 0 || number < 0) return 0;
  const double row = double(number) * double(height) * 0.25;
  // Exact for any row a file could ask for; fmod keeps huge numbers defined.
  return int(std::fmod(std::floor(row), double(wrap)));
}

MarkerPlacement PlaceMarker(const Memo& memo, CanvasSize strip) {
  MarkerPlacement p;
  p.x = PixelFromRatio(strip.width, memo.m_marker.m_xRatio);
  p.y = PixelFromRatio(strip.height, memo.m_marker.m_yRatio);
  p.groupId = memo.m_marker.m_memoNo;
  p.itemIndex = 0;
  p.priority = memo.Priority();
  return p;
}

std::vector<MarkerPlacement> PlaceMarkers(const MemoList& list, CanvasSize strip) {
  std::vector<MarkerPlacement> out;
  out.reserve(list.Count());
  for (const Memo& memo : list) out.push_back(PlaceMarker(memo, strip));
  return out;
}

}  // namespace kivrel
