// The log lines and dialog texts of playback and recording, word for word.
#pragma once

namespace kivrel::sound_messages {

// The box shown when there is no sound device at all.
inline constexpr const char* kNoDeviceCaption = "Major error !";
inline constexpr const char* kNoDeviceMessage = "Your system has no multimedia capabilities. We are exiting now.";
// What the window says instead, once, in the log and the status bar: the box
// above claimed an exit that never came, after every calculation.
inline constexpr const char* kNoDeviceNotice =
    "No sound device: playing and recording are off; everything else works.";

// Recording file in the current folder when the program's folder is unknown.
inline constexpr const char* kRecordPathFallback = "getting dirname failed, \"safe.wav\" in current dir saved.";

// Short plays of a take.
inline constexpr const char* kNoTakeSelected = "recorded data not exist.";
inline constexpr const char* kNoDataToPlay = "no data to play.";
inline constexpr const char* kBadRateToPlay = "bad sampling freq to play.";

// Continuous play and range changes.
inline constexpr const char* kDataTooShort = "data length not enough.";
inline constexpr const char* kAllocationFailed = "failed allocation memory.";
inline constexpr const char* kParameterChanged = "parameter changed.";
inline constexpr const char* kParameterRestored = "parameter restored.";
inline constexpr const char* kStartContinuousPlay = "start cont play";
inline constexpr const char* kStopContinuousPlay = "stop cont play";
inline constexpr const char* kStreamDeleted = "delete sound stream.";
inline constexpr const char* kStreamTimerStopped = "stream timer stoped.";
inline constexpr const char* kMovedSuffix = " moved.";  // after the position text

// Recording.
inline constexpr const char* kStreamAlreadyExists = "sound stream already exist something wrong.";
inline constexpr const char* kRecordStreamFailed = "record stream make failed.";
inline constexpr const char* kStartRecording = "start recording.";
inline constexpr const char* kTakeSaveFailed = "recorded data save failed.";
// The input device went away during a take: what came before is kept.
inline constexpr const char* kRecordDeviceLost = "record device lost, take cut short.";
inline constexpr const char* kRecordingStopped = "recording stoped.";
inline constexpr const char* kRecordTimerStopped = "stream rec timer stoped.";
inline constexpr const char* kSelectedSuffix = " selected.";  // after a take name
inline constexpr const char* kNoteAsTitle = "[題]として追加します。";
inline constexpr const char* kNoteAsItem = "既に[題]がありますので<項目>として追加します。";
inline constexpr const char* kNoTakeToDelete = "no recorded data to delete.";
inline constexpr const char* kRemovedSuffix = " removed.";
inline constexpr const char* kRemoveFailedSuffix = " remove failed.";
inline constexpr const char* kTrashedSuffix = " moved to the trash (it can be restored from there).";
inline constexpr const char* kNoTrash = "no trash for the take, deleted: ";

// Loading a take into the recording pair.
inline constexpr const char* kNoMemoryForGeometry = "記憶領域の確保に失敗しました。";
inline constexpr const char* kInconsistentParameters = "パラメータに不整合がありました。";

}  // namespace kivrel::sound_messages
