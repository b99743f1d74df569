// What the mouse does on a canvas, kept free of the toolkit: which behaviour a
// canvas has, the play range a selection makes, the drag tolerance and drop
// bounds, and the items of the four popup menus.
#pragma once

#include <vector>

namespace kivrel {

// Popup command ids of the canvas menus (0 to 32).
enum CanvasPopupId : int {
  kPopupAddMemo = 0,
  kPopupEditMemo = 1,
  kPopupDeleteMemo = 2,
  kPopupShowMemo = 3,
  kPopupLastMemo = 4,
  kPopupNextMemo = 5,
  kPopupPrevMemo = 6,
  kPopupAllMemosInView = 7,
  kPopupSortByTime = 9,
  kPopupMoveFirst = 10,
  kPopupMoveLast = 11,
  kPopupPlayRecording = 13,
  kPopupRecordingTimeFrequency = 15,
  kPopupPlay = 16,
  kPopupStop = 17,
  kPopupRedraw = 18,
  kPopupSaveMemos = 19,
  kPopupShowScript = 20,
  kPopupHideScript = 21,
  kPopupShowStandard = 22,
  kPopupShowRestored = 23,
  kPopupSetRange = 24,
  kPopupClearRange = 25,
  kPopupTimeFrequency = 26,
  kPopupPriorityHigh = 27,
  kPopupPriorityMedium = 28,
  kPopupPriorityLow = 29,
  kPopupPriorityStatistics = 30,
  kPopupPitch = 31,
  kPopupRecordingPitch = 32,
};

// One entry of a popup menu: an id and its label, or a separator (id -1).
struct PopupEntry {
  int id;
  const char* label;  // UTF-8
};
inline constexpr int kPopupSeparator = -1;

// What a canvas does with the mouse; the first matching kind wins.
enum class CanvasBehaviour {
  kRecording,  // range selection, recording menu
  kOverview,   // memo markers: memo list menu only
  kSpectrum,   // main canvas with a single-frame spectrum: main menu only
  kImage,      // main canvas with the time-frequency image: shape drag, main menu
  kWave,       // waveform: range selection, wave menu
  kNone,
};
CanvasBehaviour BehaviourOf(bool recCanvas, bool tfCanvas, bool isWave16, int displayMode);

// A press and a release column on a canvas `width` pixels wide showing
// `waveCount` samples. One column apart or less means the whole wave.
struct PlayRangeSelection {
  bool whole = false;
  int playStart = 0, playLength = 0;
  int highlightX = 0, highlightN = 0;  // columns to highlight when not whole
};
PlayRangeSelection PlayRangeFromColumns(int xStart, int xEnd, int width, int waveCount);

// A press becomes a drag only beyond 2 pixels in x or in y.
bool BeyondDragTolerance(int x, int y, int xStart, int yStart);
// A dropped shape moves only when its new corner lies inside the client area.
bool DropInside(int x, int y, int width, int height);

// The main menu of the time-frequency canvas. `shapeIndex` is the position in
// the canvas's shape list of the first shape under the click, -1 for none.
struct MainMenuSituation {
  bool sizeChanged = false;
  int displayMode = 0;  // 1 spectrum, 2 image
  int resultView = 0;   // 1 standard shown, 2 restored shown
  int shapeIndex = -1;
  bool hasShapes = false;
};
// Empty when no menu is shown.
std::vector<PopupEntry> MainMenuEntries(const MainMenuSituation& situation);
std::vector<PopupEntry> MemoListMenuEntries(bool sizeChanged, bool onShape);
std::vector<PopupEntry> WaveMenuEntries(bool sizeChanged);
std::vector<PopupEntry> RecMenuEntries(bool sizeChanged);

}  // namespace kivrel
