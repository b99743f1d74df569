/*
 * Decides how a canvas answers the mouse, from plain values and without any state kept between
 * calls. BehaviourOf picks the kind of canvas, the geometry functions turn a press, a drag or a
 * drop into a range or a yes or no, and the menu functions build the popup entries for a click.
 * Each menu function tests for a changed size first and then offers the redraw entry alone.
 */
#include "canvas/canvas_interaction.h"

#include <algorithm>
#include <cstdlib>

namespace kivrel {

namespace {

constexpr PopupEntry kSep{kPopupSeparator, nullptr};
constexpr PopupEntry kRedrawOnly{kPopupRedraw, "&再描画"};
constexpr PopupEntry kEdit{kPopupEditMemo, "&このメモを編集"};
constexpr PopupEntry kDelete{kPopupDeleteMemo, "このメモを削除"};
constexpr PopupEntry kShowScript{kPopupShowScript, "&スクリプトを一時的に表示\tF6"};
constexpr PopupEntry kHideScript{kPopupHideScript, "&スクリプトを一時的に非表示\tF7"};
constexpr PopupEntry kLastMemo{kPopupLastMemo, "&最後のメモに戻る"};
constexpr PopupEntry kSave{kPopupSaveMemos, "&メモを保存\tAlt+S"};
constexpr PopupEntry kStatistics{kPopupPriorityStatistics, "優先度 集計"};
constexpr PopupEntry kTimeFrequency{kPopupTimeFrequency, "&時間-周波数表示 (ダブルクリック)"};

}  // namespace

CanvasBehaviour BehaviourOf(bool recCanvas, bool tfCanvas, bool isWave16, int displayMode) {
  if (recCanvas) return CanvasBehaviour::kRecording;
  if (tfCanvas) {
    if (displayMode == 0) return CanvasBehaviour::kOverview;
    if (displayMode == 1) return CanvasBehaviour::kSpectrum;
    return CanvasBehaviour::kImage;
  }
  if (!isWave16 && displayMode == 0) return CanvasBehaviour::kWave;
  return CanvasBehaviour::kNone;
}

PlayRangeSelection PlayRangeFromColumns(int xStart, int xEnd, int width, int waveCount) {
  PlayRangeSelection range;
  // A width of 4 or less would make the divisor width - 4 below zero or zero, so it is treated
  // like a click and selects the whole wave.
  if (std::abs(xEnd - xStart) <= 1 || width <= 4) {
    range.whole = true;
    range.playLength = waveCount;
    return range;
  }
  // The 2-pixel margin is taken off both columns, and dragging backwards gives the same range.
  // With width 104 and 1000 samples a column holds 10 samples: a drag from 32 to 12 gives a = 10
  // and b = 30, so playing starts at sample 100 for 200 samples, and 20 columns from 12 are
  // highlighted.
  const int a = std::max(std::min(xStart, xEnd) - 2, 0);
  const int b = std::min(std::max(xStart, xEnd) - 2, width - 2);
  const int samplesPerColumn = waveCount / (width - 4);
  range.playStart = a * samplesPerColumn;
  range.playLength = (b - a) * samplesPerColumn;
  range.highlightX = a + 2;
  range.highlightN = b - a;
  return range;
}

bool BeyondDragTolerance(int x, int y, int xStart, int yStart) {
  return std::abs(x - xStart) > 2 || std::abs(y - yStart) > 2;
}

bool DropInside(int x, int y, int width, int height) { return x >= 0 && x < width && y >= 0 && y < height; }

std::vector<PopupEntry> MainMenuEntries(const MainMenuSituation& s) {
  if (s.sizeChanged) return {kRedrawOnly};
  std::vector<PopupEntry> e;
  if (s.shapeIndex < 0) {
    if (s.displayMode == 1) {
      e = {{kPopupPlay, "&再生\tSpace"}, {kPopupStop, "&停止\tSpace"}, kShowScript, kHideScript, kSep, kLastMemo, kSep, kSave};
      if (!s.hasShapes) e.insert(e.end(), {kSep, kTimeFrequency});
      e.insert(e.end(), {kSep, kStatistics});
      return e;
    }
    e = {{kPopupAddMemo, "&メモ追加"}, kSep, kSave, kSep};
    // The entry offers the result that is not on show; with resultView 0 neither is added.
    if (s.resultView == 2)
      e.push_back({kPopupShowStandard, "&標準（ハミング窓の使用）の結果を表示する"});
    else if (s.resultView == 1)
      e.push_back({kPopupShowRestored, "&回復処理（広帯域位相を使用）の結果を表示する"});
    e.insert(e.end(), {kShowScript, kHideScript, kSep, kLastMemo, kSep, {kPopupPitch, "&ピッチ（音高）抽出"}, kSep,
                       kStatistics});
    return e;
  }
  // Only the shape at the front of the list gets the navigation and priority entries.
  if (s.shapeIndex == 0) {
    e = {{kPopupNextMemo, "&次のメモを表示\tF11"}, {kPopupPrevMemo, "&前のメモを表示\tF10"}};
    if (s.displayMode == 1) e.insert(e.end(), {kSep, kEdit, kSep, {kPopupAllMemosInView, "&画面内の全てのメモを表示"}});
    if (s.displayMode == 2) e.insert(e.end(), {kSep, kEdit, kDelete});
    e.insert(e.end(), {kSep, {kPopupPriorityHigh, "優先度を 高 に設定"}, {kPopupPriorityMedium, "優先度を 中 に設定"},
                       {kPopupPriorityLow, "優先度を 低 に設定"}});
    return e;
  }
  // Shapes further back can be edited or deleted in mode 2; in the other modes the list stays
  // empty and no menu opens.
  if (s.displayMode == 2) return {kEdit, kDelete};
  return {};
}

std::vector<PopupEntry> MemoListMenuEntries(bool sizeChanged, bool onShape) {
  if (sizeChanged) return {kRedrawOnly};
  if (onShape)
    return {{kPopupShowMemo, "&このメモを表示"}, kSep, {kPopupMoveFirst, "&このメモをリストの最初に移動する"},
            {kPopupMoveLast, "&このメモをリストの最後に移動する"}};
  return {{kPopupSortByTime, "&リストを時間順に並べ直す"}};
}

std::vector<PopupEntry> WaveMenuEntries(bool sizeChanged) {
  if (sizeChanged) return {kRedrawOnly};
  return {{kPopupPlay, "&再生\tSpace"}, {kPopupStop, "&停止\tSpace"}, kSep, {kPopupSetRange, "&範囲指定"},
          {kPopupClearRange, "&範囲解除"}, kSep, kTimeFrequency};
}

std::vector<PopupEntry> RecMenuEntries(bool sizeChanged) {
  if (sizeChanged) return {kRedrawOnly};
  return {{kPopupPlayRecording, "&録音データを再生"}, {kPopupStop, "&停止\tSpace"},
          {kPopupRecordingTimeFrequency, "&録音データの時間-周波数表示"},
          {kPopupRecordingPitch, "録音データのピッチ(音高)抽出"}};
}

}  // namespace kivrel
