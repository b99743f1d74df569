// The window's memo list operations: adding, editing and deleting memos and
// items, reordering, priorities, shape positions, saving, and the memo files
// read and transcripts imported when a file is opened.
#include <wx/choice.h>
#include <wx/filename.h>

#include <cstdio>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "app/window_prompter.h"
#include "canvas/drag_shape.h"
#include "canvas/my_canvas_panel.h"
#include "memos/content_tags.h"
#include "memos/memo_file.h"
#include "memos/memo_messages.h"
#include "memos/open_kind.h"
#include "memos/priority_statistics.h"
#include "memos/transcript_import.h"
#include "platform/file_util.h"
#include "sound/recording_model.h"

namespace kivrel {

namespace msg = memo_messages;

namespace {

constexpr const char* kEmptyMemo = "メモが空です。";
constexpr const char* kAskMemo = "メモを入力してください。";

}  // namespace

LogSink MyFrame::MemoLog() {
  return [](LogLevel level, const std::string& text) {
    switch (level) {
      case LogLevel::kMessage: wxLogMessage("%s", U(text)); break;
      case LogLevel::kStatus: wxLogStatus("%s", U(text)); break;
      case LogLevel::kError: wxLogError("%s", U(text)); break;
    }
  };
}

CanvasSize MyFrame::MainCanvasSize() const {
  const wxSize size = m_canvasPanel->GetClientSize();
  return {size.x, size.y};
}

CanvasSize MyFrame::StripCanvasSize() const {
  const wxSize size = m_canvasPanelSub->GetClientSize();
  return {size.x, size.y};
}

void MyFrame::AddMarkerShapes(const std::vector<MarkerPlacement>& markers) {
  for (const MarkerPlacement& marker : markers) {
    auto shape = std::make_unique<DragShape>(kMarkerText, marker.priority);
    shape->m_position = wxPoint(marker.x, marker.y);
    shape->m_groupId = marker.groupId;
    shape->m_itemIndex = marker.itemIndex;
    m_canvasPanelSub->AddShape(std::move(shape));
  }
  m_canvasPanelSub->Refresh();
}

// ---- opening and saving ----

void MyFrame::ReadMemoFile() {
  m_canvasPanel->DeleteAllShapes();
  m_canvasPanelSub->DeleteAllShapes();
  m_currentMemo = -1;
  const MemoReadResult read = kivrel::ReadMemoFile(m_filePath, m_openKind, StripCanvasSize(), m_memos, MemoLog());
  m_memoEditor.ClearHistory();
  m_memoExecutionSize = read.memoExecutionSize;
  AddMarkerShapes(read.markers);
  ReadEditedScriptLines();
}

void MyFrame::LetGoOfEpisode() {
  ForgetAnalysisViews();
  m_canvasPanel->DeleteAllShapes();
  m_canvasPanelSub->DeleteAllShapes();
  m_session.LetGo();
  m_session.takes.Clear();
  ShowTakeScores();
  m_recordedChoice->Clear();
  m_rec_canvasPanelUp->ClearCanvas();
  m_rec_canvasPanel->ClearCanvas();
  m_filenametext->SetValue("");
  ShowTitle();
  Refresh();
}

void MyFrame::OfferRecoveryCopy() {
  const std::string copy = NewerRecoveryCopy(m_session.EpisodePath());
  if (copy.empty()) return;
  const std::string name = Utf8(wxFileName(U(copy)).GetFullName());
  const PromptAnswer answer = m_prompter->AskYesNo(
      "メモの復元", "保存されなかったメモの控え " + name + " があります。\n控えのメモを読み込みますか？", true);
  if (answer == PromptAnswer::kYes) {
    const MemoReadResult read = ReadRecoveryCopy(copy, StripCanvasSize(), m_memos, MemoLog());
    if (!read.read) return;
    m_canvasPanelSub->DeleteAllShapes();
    AddMarkerShapes(read.markers);
    m_memoEditor.ClearHistory();
    // Not in the memo file yet: the title shows it and quitting asks.
    m_memoEditor.MarkModified();
    LogLine("控えのメモを読み込みました。保存するとメモファイルに書き込まれます。");
    return;
  }
  if (answer == PromptAnswer::kNo) {
    // Kept under another name, out of the way of the next question.
    const std::string kept = copy + "old";
    if (ReplaceFile(copy, kept))
      LogLine("メモの控えを " + kept + " に残しました。");
    else
      LogLine("メモの控え " + copy + " の名前を変えられません。");
  }
  // Cancel: the copy stays and is offered again at the next open.
}

void MyFrame::ImportTranscript() {
  m_canvasPanel->DeleteAllShapes();
  m_canvasPanelSub->DeleteAllShapes();
  m_currentMemo = -1;
  const TranscriptImportResult imported =
      kivrel::ImportTranscript(m_filePath, *m_wavePara, StripCanvasSize(), m_memos, MemoLog());
  // The imported memos are not in any memo file yet.
  m_memoEditor.ClearHistory();
  if (!m_memos.Empty()) m_memoEditor.MarkModified();
  AddMarkerShapes(imported.markers);
  ReadEditedScriptLines();
}

void MyFrame::OnSaveMemo(wxCommandEvent&) { SaveMemos(); }

void MyFrame::SaveMemos() {
  SaveMemoFile();
}

void MyFrame::SaveMemoFile() {
  // Only the memos of the sound on show are saved, under its name: after a
  // failed open there is none, and nothing is written.
  if (m_session.Save(*m_prompter, MemoLog()) == SaveOutcome::kSaved) {
    RemoveRecoveryCopy();
    ShowTitle();
  }
}

bool MyFrame::SettleUnsavedMemos() {
  // Without a sound there is nowhere to save to.
  if (!m_session.HasUnsavedMemos()) return true;
  const PromptAnswer answer = m_prompter->AskYesNo(
      "メモの保存",
      "メモが保存されていません。保存しますか？\n" + Utf8(wxFileName(U(m_session.EpisodePath())).GetFullName()) +
          "\n\n「はい」で保存、「いいえ」で保存せずに破棄します。",
      true);
  if (answer == PromptAnswer::kYes) {
    if (!Give(WindowCommand::kSave, nullptr)) return false;
    SaveMemoFile();
    // A save that failed or that the learner declined keeps the window.
    return !m_memoEditor.Modified();
  }
  if (answer == PromptAnswer::kNo) {
    RemoveRecoveryCopy();
    LogLine("保存されていないメモを破棄しました。");
    return true;
  }
  return false;
}

void MyFrame::RemoveRecoveryCopy() {
  const std::string copy = RecoveryCopyPath(m_session.EpisodePath());
  if (!copy.empty() && PathExists(copy)) RemoveFile(copy);
}

// The title names the episode, with a mark while its memos are not saved.
void MyFrame::ShowTitle() {
  wxString title = "Kivrel";
  if (!m_session.EpisodePath().empty())
    title = wxFileName(U(m_session.EpisodePath())).GetFullName() + (m_memoEditor.Modified() ? " *" : "") + " - Kivrel";
  if (GetTitle() != title) SetTitle(title);
}

void MyFrame::MemosChanged() {
  ShowTitle();
  if (m_session.EpisodePath().empty()) return;
  if (!m_memoEditor.Modified()) {
    RemoveRecoveryCopy();
    return;
  }
  std::string error;
  if (!WriteRecoveryCopy(m_session.EpisodePath(), m_memos, &error) && !m_recoveryFailureLogged) {
    // Said once: the memos themselves are still in the window and can be saved.
    m_recoveryFailureLogged = true;
    LogLine("メモの控えを書けません: " + error);
  }
}

void MyFrame::UndoMemoEdit() {
  if (!m_memoEditor.Undo()) return;
  LogLine("メモの変更を元に戻しました。");
  ShowMemosAfterUndo();
}

void MyFrame::RedoMemoEdit() {
  if (!m_memoEditor.Redo()) return;
  LogLine("メモの変更をやり直しました。");
  ShowMemosAfterUndo();
}

// After an undo or redo the strip and the shown memo are made again from the
// list; a memo that no longer exists is no longer shown.
void MyFrame::ShowMemosAfterUndo() {
  RebuildMarkers();
  const int shown = m_currentMemo;
  if (shown >= 0 && m_memos.FindItemList(shown) >= 0) {
    RefreshMemoTakes();
    RestoreShapePositions();
  } else {
    m_canvasPanel->DeleteAllShapes();
    m_recordedChoice->Clear();
    m_currentMemo = -1;
  }
  m_canvasPanel->Refresh();
  m_canvasPanelSub->Refresh();
  MemosChanged();
}

void MyFrame::ShowPriorityStatistics() {
  for (const std::string& line : PriorityStatisticsLines(m_memos)) LogLine(line);
}

// ---- adding ----

void MyFrame::AddMemo(int x, int y, const std::string& text) {
  if (text.empty()) {
    LogLine(kEmptyMemo);
    return;
  }
  if (m_currentMemo < 0) {
    LogLine(text + " : [題]として追加します。");
    if (!BeginsWithTag(text, kImageMemoTag)) {
      CreateMemo(text, x, y);
    } else {
      CreateMemo(kImageMemoTitle, 5, 5);
      AddMemoItem(text, x, y);
    }
  } else {
    LogLine(text + " : 既に[題]がありますので<項目>として追加します。");
    AddMemoItem(text, x, y);
  }
  Refresh();
  Update();
}

MemoPlacement MyFrame::Placement() const {
  MemoPlacement at;
  at.main = MainCanvasSize();
  at.strip = StripCanvasSize();
  if (m_wavePara) {
    at.freqLow = m_wavePara->m_freqLow;
    at.freqHigh = m_wavePara->m_freqHigh;
  }
  return at;
}

void MyFrame::LogEdit(const MemoEdit& edit) {
  for (const std::string& line : edit.log) LogLine(line);
}

// The strip's markers, one per memo, made from the list.
void MyFrame::RebuildMarkers() {
  m_canvasPanelSub->DeleteAllShapes();
  AddMarkerShapes(PlaceMarkers(m_memos, StripCanvasSize()));
}

void MyFrame::CreateMemo(const std::string& text, int x, int y) {
  if (!SoundReady()) return;
  const CWavPara& wave = *m_wavePara;
  MemoStretch stretch;
  stretch.block = m_currentBlock;
  stretch.startPos = wave.m_startPos;
  stretch.spanOffset = wave.m_spanOffset;
  stretch.executionSize = wave.m_executionSize;
  stretch.totalSamples = wave.m_totalSamples;
  const MemoEdit edit = m_memoEditor.CreateMemo(text, x, y, Placement(), stretch);
  LogEdit(edit);
  if (!edit.changed) return;
  const int n = edit.memoNo;

  auto titleShape = std::make_unique<DragShape>(text, kPriorityHigh);
  titleShape->m_groupId = n;
  titleShape->m_itemIndex = 0;
  if (m_canvasPanel->m_displayMode == kDisplayTimeFrequency)
    titleShape->m_position = wxPoint(x, y);
  else
    PlaceShapeCentred(*titleShape);
  m_canvasPanel->AddShape(std::move(titleShape));
  RebuildMarkers();
  m_currentMemo = n;
  MemosChanged();
}

void MyFrame::AddMemoItem(const std::string& text, int x, int y) {
  if (!SoundReady()) return;
  const MemoEdit edit = m_memoEditor.AddItem(m_currentMemo, text, x, y, Placement());
  LogEdit(edit);
  if (!edit.changed) return;
  MemosChanged();
  if (BeginsWithTag(text, kSoundMemoTag)) return;
  const int position = m_memos.FindItemList(m_currentMemo);
  const int priority = position >= 0 ? m_memos.At(size_t(position)).Priority() : kPriorityHigh;
  std::unique_ptr<DragShape> shape;
  const MemoContentKind kind = ContentKind(text);
  if (kind == MemoContentKind::kImage)
    shape = MakePictureShape(text, priority);
  else if (kind == MemoContentKind::kScript)
    shape = MakeScriptShape(text, priority);
  else if (m_canvasPanel->m_displayMode == kDisplayTimeFrequency)
    shape = std::make_unique<DragShape>(text, priority);
  if (!shape) return;
  shape->m_position = wxPoint(x, y);
  shape->m_groupId = m_currentMemo;
  shape->m_itemIndex = edit.itemNo;
  m_canvasPanel->AddShape(std::move(shape));
}

// ---- editing and deleting ----

void MyFrame::EditMemo(int memoNo, int itemNo) {
  const std::vector<std::string> texts = m_memoEditor.ItemTexts(memoNo, itemNo);
  bool recordChanged = false;
  std::string newText;
  if (!texts.empty()) {
    const std::optional<std::string> answer = m_prompter->AskText(kAskMemo, kAskMemo, texts.front());
    if (!answer || answer->empty()) {
      LogLine("メモの編集を中断します。");
      return;
    }
    newText = *answer;
    LogEdit(m_memoEditor.EditItem(memoNo, itemNo, newText));
    recordChanged = true;
    MemosChanged();
  }
  if (!recordChanged) LogLine(msg::kNotFound);
  bool shapeChanged = false;
  if (recordChanged) {
    for (size_t i = 0; i < m_canvasPanel->m_shapes.size(); ++i) {
      const DragShape& old = *m_canvasPanel->m_shapes[i];
      if (old.m_groupId != memoNo || old.m_itemIndex != itemNo) continue;
      std::unique_ptr<DragShape> rebuilt = MakeItemShape(newText, old.m_priority);
      rebuilt->m_position = old.m_position;
      rebuilt->m_groupId = old.m_groupId;
      rebuilt->m_itemIndex = old.m_itemIndex;
      m_canvasPanel->ReplaceShape(i, std::move(rebuilt));
      shapeChanged = true;
    }
    if (!shapeChanged) LogLine(msg::kNotFound);
  }
  if (recordChanged != shapeChanged) LogLine(msg::kInvalidContent);
  Refresh();
  Update();
}

void MyFrame::DeleteMemo(int memoNo, int itemNo) {
  if (itemNo != 0) {
    const MemoEdit edit = m_memoEditor.DeleteItem(memoNo, itemNo);
    LogEdit(edit);
    const bool removedRecord = edit.changed;
    if (removedRecord) MemosChanged();
    if (removedRecord && BeginsWithTag(edit.removedText, kSoundMemoTag)) return;
    bool removedShape = false;
    for (size_t i = m_canvasPanel->m_shapes.size(); i-- > 0;) {
      const DragShape& shape = *m_canvasPanel->m_shapes[i];
      if (shape.m_groupId == memoNo && shape.m_itemIndex == itemNo) {
        m_canvasPanel->DeleteShape(m_canvasPanel->m_shapes[i].get());
        removedShape = true;
      }
    }
    if (!removedShape) LogLine(msg::kNotFound);
    if (removedRecord != removedShape) LogLine(msg::kInvalidContent);
    Refresh();
    Update();
    return;
  }

  // The whole memo: its takes first (their files too), then its parts. The
  // memo file is written once the memo is gone, so that it never names take
  // files that no longer exist nor keeps the memo the window dropped.
  // The takes listed are those of the memo shown: another memo's deletion
  // leaves them alone.
  const bool withTakes = memoNo == m_currentMemo && m_recordedChoice->GetSelection() != wxNOT_FOUND;
  if (withTakes && !m_deletingMemoTakes) {
    std::string names;
    for (unsigned i = 0; i < m_recordedChoice->GetCount(); ++i) names += "\n  " + Utf8(m_recordedChoice->GetString(i));
    const PromptAnswer answer = m_prompter->AskYesNo(
        "このメモを削除", "このメモの録音データも消去されます (ゴミ箱に移します):" + names + "\nよろしいですか？", false);
    if (answer != PromptAnswer::kYes) {
      LogLine("メモの削除を取りやめました。");
      return;
    }
  }
  bool takesRemoved = false;
  if (withTakes) {
    // A take that is the memo's title comes back here: asked once is enough.
    const bool outer = !m_deletingMemoTakes;
    m_deletingMemoTakes = true;
    for (unsigned guard = m_recordedChoice->GetCount() + 1;
         guard > 0 && m_recordedChoice->GetSelection() != wxNOT_FOUND; --guard)
      takesRemoved = RemoveSelectedTake(false) || takesRemoved;
    if (outer) m_deletingMemoTakes = false;
  }
  m_canvasPanel->DeleteAllShapes();
  const MemoEdit edit = m_memoEditor.DeleteMemo(memoNo);
  LogEdit(edit);
  RebuildMarkers();
  m_recordedChoice->Clear();
  m_rec_canvasPanelUp->ClearCanvas();
  m_rec_canvasPanel->ClearCanvas();
  m_currentMemo = -1;
  if (edit.changed) MemosChanged();
  m_canvasPanelSub->Refresh();
  Refresh();
  Update();
  if (takesRemoved) SaveMemoFile();
}

void MyFrame::DeleteSelectedTake() {
  const int selection = m_recordedChoice->GetSelection();
  if (selection != wxNOT_FOUND && m_currentMemo >= 0) {
    StopPlayback();
    const std::string name = Utf8(m_recordedChoice->GetString(unsigned(selection)));
    const PromptAnswer answer = m_prompter->AskYesNo(
        "録音データの消去", "録音データ " + name + " を消去しますか？\n(ファイルはゴミ箱に移します)", false);
    if (answer != PromptAnswer::kYes) {
      LogLine(name + " の消去を取りやめました。");
      return;
    }
  }
  RemoveSelectedTake(true);
}

bool MyFrame::RemoveSelectedTake(bool save) {
  StopPlayback();
  const int selection = m_recordedChoice->GetSelection();
  if (selection == wxNOT_FOUND || m_currentMemo < 0) {
    LogLine("no recorded data to delete.");
    return false;
  }
  const std::string name = Utf8(m_recordedChoice->GetString(unsigned(selection)));
  const int position = m_memos.FindItemList(m_currentMemo);
  if (position < 0) {
    LogLine(msg::kInvalidContent);
    return false;
  }
  const CArchMemo* take = nullptr;
  for (const CArchMemo& record : m_memos.At(size_t(position)).m_items)
    if (ContainsTag(record.m_content, kSoundMemoTag) && record.m_content.find(name) != std::string::npos) take = &record;
  if (!take) {
    LogLine(msg::kInvalidContent);
    return false;
  }
  if (!IsTakeFileName(name)) {
    // A take name from a memo file that is not one Kivrel gives its takes:
    // its file is never deleted (it could be another episode or a script).
    LogLine(msg::kNotFound);
    m_recordedChoice->Delete(unsigned(selection));
    return false;
  }
  // Out of the list before the memo changes: a take that is the memo's title
  // takes the whole memo with it, and deleting a memo deletes the takes still
  // listed, which would come back to this one without end.
  const int itemNo = take->m_itemNo;
  const int memoNo = m_currentMemo;
  m_recordedChoice->Delete(unsigned(selection));
  DeleteMemo(memoNo, itemNo);
  RemoveTake(name);
  if (save) {
    SaveMemoFile();
    RefreshMemoTakes();
  }
  return true;
}

// ---- order and priorities ----

void MyFrame::SortMemosByTime() {
  if (m_memos.Empty()) return;
  ApplyOrderEdit(m_memoEditor.SortByTime());
}

void MyFrame::MoveMemoToFirst(int memoNo) {
  if (m_memos.Empty()) return;
  ApplyOrderEdit(m_memoEditor.MoveToFirst(memoNo));
}

void MyFrame::MoveMemoToLast(int memoNo) {
  if (m_memos.Empty()) return;
  ApplyOrderEdit(m_memoEditor.MoveToLast(memoNo));
}

void MyFrame::ApplyOrderEdit(const MemoEdit& edit) {
  if (edit.changed) {
    RebuildMarkers();
    MemosChanged();
  }
  Refresh();
  Update();
  LogEdit(edit);
}

void MyFrame::SetMemoPriority(int memoNo, int priority) {
  if (m_memos.Empty()) return;
  const MemoEdit edit = m_memoEditor.SetPriority(memoNo, priority);
  LogEdit(edit);
  if (!edit.log.empty()) return;  // no such memo
  if (edit.changed) MemosChanged();
  if (priority != kPriorityMedium && priority != kPriorityLow) priority = kPriorityHigh;
  RebuildMarkers();
  m_canvasPanelSub->Update();
  m_dictationScript.clear();
  for (size_t i = 0; i < m_canvasPanel->m_shapes.size(); ++i) {
    const DragShape& old = *m_canvasPanel->m_shapes[i];
    // Pictures and script pieces keep their own priority; text shapes take the
    // new one. A script piece stays as it stands: after a dictation check it
    // shows the words the learner found, which a rebuild would hide again.
    const MemoContentKind kind = ContentKind(old.m_memoText);
    if (kind == MemoContentKind::kScript) continue;
    std::unique_ptr<DragShape> rebuilt = kind == MemoContentKind::kImage
                                             ? MakeItemShape(old.m_memoText, old.m_priority)
                                             : std::make_unique<DragShape>(old.m_text, priority);
    rebuilt->m_position = old.m_position;
    rebuilt->m_groupId = old.m_groupId;
    rebuilt->m_itemIndex = old.m_itemIndex;
    rebuilt->m_memoText = old.m_memoText;
    m_canvasPanel->ReplaceShape(i, std::move(rebuilt));
  }
  m_canvasPanel->Refresh();
  m_canvasPanel->Update();
}

void MyFrame::LowerMemoPriority() {
  if (m_currentMemo < 0 || m_memos.Empty()) return;
  const int position = m_memos.FindMarker(m_currentMemo);
  if (position < 0) {
    LogLine(msg::kNotFound);
    return;
  }
  const int priority = m_memos.At(size_t(position)).Priority();
  if (priority == kPriorityLow) return;
  SetMemoPriority(m_currentMemo, priority + 1);
}

void MyFrame::UpdateMemoParameters(int memoNo) {
  const MemoEdit edit = m_memoEditor.UpdateParameters(memoNo, m_currentBlock);
  LogEdit(edit);
  if (edit.changed) MemosChanged();
}

// ---- shape positions ----

void MyFrame::StoreShapePositions() {
  if (m_currentMemo < 0 || !m_wavePara) return;
  std::vector<MemoEditor::ItemPosition> positions;
  for (const auto& shape : m_canvasPanel->m_shapes)
    if (shape->m_groupId == m_currentMemo)
      positions.push_back({shape->m_itemIndex, shape->m_position.x, shape->m_position.y});
  const MemoEdit edit = m_memoEditor.StorePositions(m_currentMemo, positions, Placement());
  LogEdit(edit);
  if (edit.changed) MemosChanged();
}

void MyFrame::RestoreShapePositions() {
  const CanvasSize strip = StripCanvasSize();
  if (m_canvasPanelSub->m_shapes.size() == m_memos.Count()) {
    for (size_t i = 0; i < m_memos.Count(); ++i) {
      const CArchMemo& marker = m_memos.At(i).m_marker;
      m_canvasPanelSub->m_shapes[i]->m_position =
          wxPoint(PixelFromRatio(strip.width, marker.m_xRatio), PixelFromRatio(strip.height, marker.m_yRatio));
    }
  } else {
    LogLine("メモの位置が回復されない可能性があります。");
  }
  m_canvasPanelSub->Refresh();
  if (m_currentMemo < 0) return;
  const int position = m_memos.FindItemList(m_currentMemo);
  if (position < 0) return;
  const CanvasSize main = MainCanvasSize();
  if (m_canvasPanel->m_displayMode == kDisplayTimeFrequency) {
    for (const CArchMemo& record : m_memos.At(size_t(position)).m_items)
      for (const auto& shape : m_canvasPanel->m_shapes)
        if (shape->m_itemIndex == record.m_itemNo)
          shape->m_position =
              wxPoint(PixelFromRatio(main.width, record.m_xRatio), PixelFromRatio(main.height, record.m_yRatio));
  } else if (m_canvasPanel->m_displayMode == kDisplaySpectrum) {
    if (m_canvasPanel->m_shapes.empty() || m_memos.At(size_t(position)).m_items.empty()) {
      LogLine("メモの位置が回復されない可能性があります。");
      return;
    }
    DragShape& first = *m_canvasPanel->m_shapes.front();
    if (first.m_itemIndex == 0) PlaceShapeCentred(first);
  }
  m_canvasPanel->Refresh();
}

}  // namespace kivrel
