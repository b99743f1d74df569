// Where records sit on a canvas. Records keep positions as fractions of the
// canvas's client size so that they survive a resize, and items also keep the
// frequency they point at so that they survive a change of the displayed range.
#pragma once

#include <vector>

#include "memos/memo_list.h"

namespace kivrel {

// Client size of a canvas in pixels.
struct CanvasSize {
  int width = 0;
  int height = 0;
};

// A marker for the overview strip: where it goes and what it belongs to. The
// window turns each into a "▲" shape of the memo's priority colour.
struct MarkerPlacement {
  int x = 0, y = 0;    // strip pixels
  int groupId = 0;     // memo number
  int itemIndex = 0;   // always 0 for a marker
  int priority = 0;    // 0 high, 1 medium, 2 low
  bool operator==(const MarkerPlacement& o) const {
    return x == o.x && y == o.y && groupId == o.groupId && itemIndex == o.itemIndex && priority == o.priority;
  }
};

// pixel / size, computed in double and stored as float; 0 for an empty canvas.
float RatioFromPixel(int pixel, int size);
// int(size × ratio); a ratio that is not a number gives 0 and pixels are kept
// within the int range (the ratios come from files).
int PixelFromRatio(int size, float ratio);

// The frequency an item at yRatio points at: int((high − low) × (1 − y) + low).
int FreqFromRatio(int freqLow, int freqHigh, float yRatio);
// Both ends included.
bool FreqInDisplayedRange(int freq, int freqLow, int freqHigh);
// (high − freq) / (high − low): where an item goes when its memo is shown again.
float RatioFromFreq(int freq, int freqLow, int freqHigh);

// Vertical pixel of the marker of memo `number` on a strip `height` pixels
// high: successive memos step down by a quarter of the height and wrap before
// 90 %: int(number × height × 0.25) mod int(height × 0.9). A strip too low to
// wrap in (under 2 pixels) puts every marker at 0.
int MarkerRow(long long number, int height);

// A marker at the stored ratios of memo `memo`, for a strip of `strip` size.
MarkerPlacement PlaceMarker(const Memo& memo, CanvasSize strip);
// All markers, in list order.
std::vector<MarkerPlacement> PlaceMarkers(const MemoList& list, CanvasSize strip);

}  // namespace kivrel
