#include "app/command_guard.h"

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
    {W::kOpen, "open", C | T | R | D},
    {W::kSave, "save", kMemoBusy},
    {W::kQuit, "quit", 0},
    {W::kAbout, "about", 0},

    {W::kPlay, "play", C | T | R},
    {W::kStop, "stop", T | R},
    {W::kContinuousPlay, "continuous play", C | T | R},
    {W::kContinuousStop, "continuous stop", 0},
    {W::kRecord, "record", C | T | R | D},
    {W::kPlayTake, "play take", C | T | R},
    {W::kDeleteTake, "delete take", C | T | R},
    {W::kChooseTake, "choose take", C | R},

    {W::kTimeFrequency, "time-frequency", C | T | R | D},
    {W::kTakeTimeFrequency, "take time-frequency", C | T | R | D},
    {W::kPitch, "pitch", C | T | R},
    {W::kTakePitch, "take pitch", C | T | R},
    {W::kShowStandard, "standard result", C | T | R},
    {W::kShowRestored, "restored result", C | T | R},
    {W::kRedraw, "redraw", C | T | R},
    {W::kSetRange, "set range", C | R},
    {W::kClearRange, "clear range", C | R},
    {W::kStep, "step", C | T | R},
    {W::kJump, "jump", C | T | R},
    {W::kSlider, "slider", C | T | R},
    {W::kSenseMode, "sense mode", C | T | R},
    {W::kFitLevels, "fit level range", C | T | R},

    {W::kShowMemo, "show memo", C | R},
    {W::kShowLastMemo, "show last memo", C | R},
    {W::kNextMemo, "next memo", C | kMemoBusy},
    {W::kPrevMemo, "previous memo", C | kMemoBusy},
    {W::kShowAllMemos, "all memos in view", C | kMemoBusy},
    {W::kShowScript, "show script", 0},
    {W::kHideScript, "hide script", 0},
    {W::kAddMemo, "add memo", kMemoBusy},
    {W::kEditMemo, "edit memo", kMemoBusy},
    {W::kDeleteMemo, "delete memo", C | kMemoBusy},
    {W::kSortMemos, "sort memos", kMemoBusy},
    {W::kMoveMemoFirst, "move memo first", kMemoBusy},
    {W::kMoveMemoLast, "move memo last", kMemoBusy},
    {W::kSetPriority, "set priority", kMemoBusy},
    {W::kPriorityStatistics, "priority statistics", kMemoBusy},
    {W::kUpdateParameters, "update parameters", kMemoBusy},
    {W::kStorePositions, "store positions", 0},
    {W::kRestorePositions, "restore positions", 0},
    {W::kUndo, "undo", C | kMemoBusy},
    {W::kRedo, "redo", C | kMemoBusy},
    {W::kMemosFromScript, "memos from the script", C | kMemoBusy},

    {W::kStartTour, "start tour", C | T | R | D},
    {W::kStopTour, "stop tour", 0},
    {W::kSearch, "search", C | kMemoBusy},
    {W::kDictationCheck, "dictation check", kMemoBusy},
    {W::kRestoreDictation, "restore dictation", 0},
    {W::kPass, "pass", kMemoBusy},

    // The tour's own steps run while it tours, never over a take or a calculation.
    {W::kTourShowAndCalc, "tour: show and calculate", C | R},
    {W::kTourShowAndPlay, "tour: show and play", C | R},
    {W::kTourShowAndRecord, "tour: show and record", C | R},
};

}  // namespace

const std::vector<CommandRule>& CommandRules() { return kRules; }

bool CommandAllowed(WindowCommand command, unsigned busy) {
  const size_t index = size_t(command);
  if (index >= kRules.size() || kRules[index].command != command) return false;  // a row out of order refuses
  return (kRules[index].refusedWhen & busy) == 0;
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
