#include "session/command_guard.h"

namespace kivrel {

namespace {

constexpr unsigned C = kBusyCalculating;
constexpr unsigned T = kBusyTouring;
constexpr unsigned R = kBusyRecording;
constexpr unsigned D = kBusyDownloading;
// The memo commands' own guard: nothing changes the memos while a tour walks
// them or a take is being finished.
constexpr unsigned kMemoBusy = T | R;

using W = WindowCommand;

// Why the columns are what they are:
// - A calculation's worker owns the work memory until it ends: whatever moves
//   the span, reallocates the pair, shows a memo or draws a result waits.
// - A tour walks a copy of the memo list and shows memos itself: memo edits,
//   the learner's own playback and analysis would fight it.
// - A take being recorded plays the model and then notes itself in the shown
//   memo: nothing may change the memo, the span or the sound under it.
// - A download or decode ends by opening the file again.
const std::vector<CommandRule> kRules = {
    {W::kOpen, "open", C | T | R | D, "読込"},
    {W::kSave, "save", kMemoBusy, "メモ保存"},
    {W::kQuit, "quit", 0, "終了"},
    {W::kAbout, "about", 0, "Kivrel について"},

    {W::kPlay, "play", C | T | R, "再生"},
    {W::kStop, "stop", T | R, "停止"},
    {W::kContinuousPlay, "continuous play", C | T | R, "連続再生"},
    {W::kContinuousStop, "continuous stop", 0, "連続再生停止"},
    {W::kRecord, "record", C | T | R | D, "録音"},
    {W::kPlayTake, "play take", C | T | R, "録音データを再生"},
    {W::kDeleteTake, "delete take", C | T | R, "録音データを消去"},
    {W::kChooseTake, "choose take", C | R, "録音データの選択"},

    {W::kTimeFrequency, "time-frequency", C | T | R | D, "時間-周波数表示"},
    {W::kTakeTimeFrequency, "take time-frequency", C | T | R | D, "録音データの時間-周波数表示"},
    {W::kPitch, "pitch", C | T | R, "ピッチ(音高)抽出"},
    {W::kTakePitch, "take pitch", C | T | R, "録音データのピッチ(音高)抽出"},
    {W::kShowStandard, "standard result", C | T | R, "標準の結果を表示"},
    {W::kShowRestored, "restored result", C | T | R, "回復した結果を表示"},
    {W::kRedraw, "redraw", C | T | R, "再描画"},
    {W::kSetRange, "set range", C | R, "範囲指定"},
    {W::kClearRange, "clear range", C | R, "範囲解除"},
    {W::kStep, "step", C | T | R, "区間の移動"},
    {W::kJump, "jump", C | T | R, "ブロックの移動"},
    {W::kSlider, "slider", C | T | R, "区間の移動"},
    {W::kSenseMode, "sense mode", C | T | R, "通常/精細の切り替え"},
    {W::kFitLevels, "fit level range", C | T | R, "レベル範囲を合わせる"},

    {W::kShowMemo, "show memo", C | R, "メモを表示"},
    {W::kShowLastMemo, "show last memo", C | R, "最後のメモを表示"},
    {W::kNextMemo, "next memo", C | kMemoBusy, "次のメモへ"},
    {W::kPrevMemo, "previous memo", C | kMemoBusy, "前のメモへ"},
    {W::kShowAllMemos, "all memos in view", C | kMemoBusy, "区間内のメモをすべて表示"},
    {W::kShowScript, "show script", 0, "スクリプトを一時的に表示"},
    {W::kHideScript, "hide script", 0, "スクリプトを一時的に非表示"},
    {W::kAddMemo, "add memo", kMemoBusy, "メモの追加"},
    {W::kEditMemo, "edit memo", kMemoBusy, "メモの編集"},
    {W::kDeleteMemo, "delete memo", C | kMemoBusy, "メモの削除"},
    {W::kSortMemos, "sort memos", kMemoBusy, "メモを時間順に並べ替え"},
    {W::kMoveMemoFirst, "move memo first", kMemoBusy, "メモを先頭へ"},
    {W::kMoveMemoLast, "move memo last", kMemoBusy, "メモを末尾へ"},
    {W::kSetPriority, "set priority", kMemoBusy, "優先度の変更"},
    {W::kPriorityStatistics, "priority statistics", kMemoBusy, "優先度の統計"},
    {W::kUpdateParameters, "update parameters", kMemoBusy, "メモのパラメータ更新"},
    {W::kStorePositions, "store positions", 0, "メモの位置を記録"},
    {W::kRestorePositions, "restore positions", 0, "メモの位置を戻す"},
    {W::kUndo, "undo", C | kMemoBusy, "元に戻す"},
    {W::kRedo, "redo", C | kMemoBusy, "やり直し"},
    {W::kMemosFromScript, "memos from the script", C | kMemoBusy, "スクリプトからメモを作成"},

    {W::kStartTour, "start tour", C | T | R | D, "メモ順次表示"},
    {W::kStopTour, "stop tour", 0, "メモ順次表示の停止"},
    {W::kSearch, "search", C | kMemoBusy, "メモ検索"},
    {W::kDictationCheck, "dictation check", kMemoBusy, "書き取り 確認"},
    {W::kRestoreDictation, "restore dictation", 0, "書き取りを戻す"},
    {W::kPass, "pass", kMemoBusy, "合格"},

    // The show list and the feed commands wait while a take is recorded (a
    // feed is fetched in the window's own time); a preparation ends in an
    // episode to open, so it waits whenever opening would.
    {W::kAddShow, "add show", R, "番組を追加"},
    {W::kShowList, "shows and episodes", R, "番組とエピソード"},
    {W::kRefreshShows, "refresh shows", R, "すべての番組を更新"},
    {W::kImportOpml, "import OPML", R, "OPML から読み込む"},
    {W::kExportOpml, "export OPML", 0, "OPML へ書き出す"},
    {W::kPrepareEpisode, "prepare episode", C | T | R | D, "練習の準備"},

    // The tour's own steps run while it tours, never over a take or a calculation.
    {W::kTourShowAndCalc, "tour: show and calculate", C | R, "順次表示 (計算)"},
    {W::kTourShowAndPlay, "tour: show and play", C | R, "順次表示 (再生)"},
    {W::kTourShowAndRecord, "tour: show and record", C | R, "順次表示 (録音)"},
};

}  // namespace

const std::vector<CommandRule>& CommandRules() { return kRules; }

bool CommandAllowed(WindowCommand command, unsigned busy) {
  const size_t index = size_t(command);
  if (index >= kRules.size() || kRules[index].command != command) return false;  // a row out of order refuses
  return (kRules[index].refusedWhen & busy) == 0;
}

std::string RefusalMessage(WindowCommand command, unsigned busy) {
  const size_t index = size_t(command);
  const char* label = index < kRules.size() ? kRules[index].label : "この操作";
  const unsigned blocking = index < kRules.size() ? (kRules[index].refusedWhen & busy) : busy;
  // The first thing that blocks it, in the order a learner would look for it.
  static const std::pair<unsigned, const char*> kReasons[] = {
      {kBusyRecording, "録音中です"},
      {kBusyTouring, "メモ順次表示の途中です (「停止」で止まります)"},
      {kBusyCalculating, "時間-周波数表示を計算中です"},
      {kBusyDownloading, "音声のダウンロードか変換の途中です"}};
  for (const auto& [flag, reason] : kReasons)
    if (blocking & flag) return std::string("「") + label + "」はできません: " + reason + "。";
  return std::string("「") + label + "」は今はできません。";
}

std::string BusyText(unsigned busy) {
  if (busy == kBusyNone) return "idle";
  static const std::pair<unsigned, const char*> kNames[] = {
      {kBusyCalculating, "calculating"}, {kBusyTouring, "touring"}, {kBusyRecording, "recording"},
      {kBusyDownloading, "downloading"}};
  std::string text;
  for (const auto& [flag, name] : kNames) {
    if (!(busy & flag)) continue;
    if (!text.empty()) text += "+";
    text += name;
  }
  return text;
}

}  // namespace kivrel
