// Which commands the window takes while it is busy: one busy state (a set of
// the four things that can be running) and one table that says, for every
// command and every canvas command, in which of them it is refused. Commands
// are checked where they enter the window; what the window does inside a
// command (the tour showing its memo, a finished take noting itself in the
// memo) is not a command and is not checked again.
//
// No toolkit here: the table is plain data, tested on its own.
#pragma once

#include <string>
#include <vector>

namespace kivrel {

// What may be running. Several can hold at once: a tour in record mode is
// touring and recording, a tour that analyses each memo touring and
// calculating.
enum BusyFlag : unsigned {
  kBusyNone = 0,
  kBusyCalculating = 1u << 0,  // a time-frequency calculation (worker and progress dialog)
  kBusyTouring = 1u << 1,      // the memo tour's thread
  kBusyRecording = 1u << 2,    // a take from its start to its note in the memo
  kBusyDownloading = 1u << 3,  // the MP3 download or its decode
};
inline constexpr unsigned kBusyAll = kBusyCalculating | kBusyTouring | kBusyRecording | kBusyDownloading;

// Every command the learner can give, by menu, button, key or canvas popup,
// and the events the tour thread posts.
enum class WindowCommand {
  // Files and the program.
  kOpen, kSave, kQuit, kAbout,
  // Sound.
  kPlay, kStop, kContinuousPlay, kContinuousStop, kRecord, kPlayTake, kDeleteTake, kChooseTake,
  // Analysis and display.
  kTimeFrequency, kTakeTimeFrequency, kPitch, kTakePitch, kShowStandard, kShowRestored, kRedraw,
  kSetRange, kClearRange, kStep, kJump, kSlider, kSenseMode, kFitLevels,
  // Memos.
  kShowMemo, kShowLastMemo, kNextMemo, kPrevMemo, kShowAllMemos, kShowScript, kHideScript,
  kAddMemo, kEditMemo, kDeleteMemo, kSortMemos, kMoveMemoFirst, kMoveMemoLast, kSetPriority,
  kPriorityStatistics, kUpdateParameters, kStorePositions, kRestorePositions, kUndo, kRedo,
  kMemosFromScript,
  // Practice.
  kStartTour, kStopTour, kSearch, kDictationCheck, kRestoreDictation, kPass,
  // Podcasts: shows, their episodes and an episode's preparation.
  kAddShow, kShowList, kRefreshShows, kImportOpml, kExportOpml, kPrepareEpisode,
  // What the tour thread asks of the window.
  kTourShowAndCalc, kTourShowAndPlay, kTourShowAndRecord,
};

struct CommandRule {
  WindowCommand command;
  const char* name;      // for tests and messages
  unsigned refusedWhen;  // the busy flags under which the command does nothing
  const char* label;     // the command as the learner knows it (its menu or button text)
};

// The table, one row per command, in the enumeration's order.
const std::vector<CommandRule>& CommandRules();

// True when `command` may run while `busy` (a set of BusyFlag) holds.
bool CommandAllowed(WindowCommand command, unsigned busy);

// Why `command` does nothing while `busy` holds, as the learner is told it
// (status bar and log): 「メモ保存」はできません: 録音中です。
std::string RefusalMessage(WindowCommand command, unsigned busy);

// The busy flags as a short text ("idle", "touring+recording"), for logs and tests.
std::string BusyText(unsigned busy);

}  // namespace kivrel
