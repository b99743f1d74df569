// The log lines of the memo subsystem, word for word.
#pragma once

namespace kivrel::memo_messages {

inline constexpr const char* kNotWavExtension = "wavデータの拡張子が.wavではありません。";
inline constexpr const char* kCannotRead = "メモ を読めません。";
inline constexpr const char* kInvalidContent = "メモ の内容が不正です。";
inline constexpr const char* kReadDone = "メモ を読み込みました。";       // after the file name and " : "
inline constexpr const char* kSaveDone = "メモ を保存しました。";         // after the file name and " "
inline constexpr const char* kCannotSave = "メモ を保存できません。";
inline constexpr const char* kSaveInconsistent = "メモ に内部的な不整合があり保存を中止します。";
inline constexpr const char* kInternalInconsistency = "メモに内部的な不整合がありました。";
inline constexpr const char* kNotFound = "メモが見つかりませんでした。";
inline constexpr const char* kQuitToSave = "quit to save";
inline constexpr const char* kUnexpectedChoice = "Unexpected choice, quit to save";
inline constexpr const char* kOverwriteCaption = "Confirm to overwrite";
// The question is the memo file name followed by this text.
inline constexpr const char* kOverwriteQuestion =
    " is exist.\n current memo list is inported from .txt or .trn file.  \n Do you want to overwrite? ";
// Asked before a save replaces a memo file that could not be read in full.
inline constexpr const char* kUnreadOverwriteQuestion =
    " could not be read.\n It may hold memos that are not in the current memo list.  \n Do you want to overwrite? ";

inline constexpr const char* kTrnReadFailed = "trn file read failed.";
inline constexpr const char* kTrnRead = " : trn file read.";              // after the file name
inline constexpr const char* kTrnNoLabel = "no label in trn file : ";     // before the file name
inline constexpr const char* kTrnWrongLine = "something wrong line : ";   // before the line
inline constexpr const char* kTrnQuitToRead = "quit to read ";            // before the file name
inline constexpr const char* kTimeRangeLimited = "time range limited.";
inline constexpr const char* kExpandRangeSize = "expand range size.";
inline constexpr const char* kNoLabelBody = "not exist label body in trn file.";

}  // namespace kivrel::memo_messages
