// The window's memo list operations: adding, editing and deleting memos and
// items, reordering, priorities, shape positions, saving, and the memo files
// read and transcripts imported when a file is opened.
#include <wx/choice.h>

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

namespace kivrel {

namespace msg = memo_messages;

namespace {

constexpr const char* kEmptyMemo = "メモが空です。";
constexpr const char* kAskMemo = "メモを入力してください。";

// A take name from a memo file becomes a path that is deleted: only a plain
// file name beside the sound may be.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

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
  m_memoExecutionSize = read.memoExecutionSize;
  AddMarkerShapes(read.markers);
  ReadEditedScriptLines();
}

void MyFrame::ImportTranscript() {
  m_canvasPanel->DeleteAllShapes();
  m_canvasPanelSub->DeleteAllShapes();
  m_currentMemo = -1;
  const TranscriptImportResult imported =
      kivrel::ImportTranscript(m_filePath, *m_wavePara, StripCanvasSize(), m_memos, MemoLog());
  AddMarkerShapes(imported.markers);
  ReadEditedScriptLines();
}

void MyFrame::OnSaveMemo(wxCommandEvent&) { SaveMemos(); }

void MyFrame::SaveMemos() {
  if (!Allowed(WindowCommand::kSave)) return;
  SaveMemoFile();
}

void MyFrame::SaveMemoFile() { kivrel::SaveMemoFile(m_filePath, &m_openKind, m_memos, *m_prompter, MemoLog()); }

void MyFrame::ShowPriorityStatistics() {
  if (!Allowed(WindowCommand::kPriorityStatistics)) return;
  for (const std::string& line : PriorityStatisticsLines(m_memos)) LogLine(line);
}

// ---- adding ----

void MyFrame::AddMemo(int x, int y, const std::string& text) {
  if (!Allowed(WindowCommand::kAddMemo)) return;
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

void MyFrame::CreateMemo(const std::string& text, int x, int y) {
  if (!SoundReady()) return;
  if (text.empty()) {
    LogLine(kEmptyMemo);
    return;
  }
  const std::optional<int> number = m_memos.NewMemoNumber();
  if (!number) return;
  const int n = *number;
  const CanvasSize main = MainCanvasSize();
  const CWavPara& wave = *m_wavePara;

  Memo memo;
  CArchMemo& title = memo.m_items.emplace_back();
  title.m_content = text;
  title.m_xRatio = RatioFromPixel(x, main.width);
  title.m_yRatio = RatioFromPixel(y, main.height);
  title.m_memoNo = n;
  title.m_itemNo = 0;
  title.m_freq = FreqFromRatio(wave.m_freqLow, wave.m_freqHigh, title.m_yRatio);

  auto titleShape = std::make_unique<DragShape>(text, kPriorityHigh);
  titleShape->m_groupId = n;
  titleShape->m_itemIndex = 0;
  if (m_canvasPanel->m_displayMode == kDisplayTimeFrequency)
    titleShape->m_position = wxPoint(x, y);
  else
    PlaceShapeCentred(*titleShape);
  m_canvasPanel->AddShape(std::move(titleShape));

  const CanvasSize strip = StripCanvasSize();
  const float xr = wave.m_totalSamples > 0 ? float(double(wave.m_startPos + wave.m_spanOffset) / wave.m_totalSamples)
                                           : 0.0f;
  const int markerX = PixelFromRatio(strip.width, xr);
  const int markerY = MarkerRow(n, strip.height);
  memo.m_marker.m_content = kMarkerText;
  memo.m_marker.m_xRatio = xr;
  memo.m_marker.m_yRatio = RatioFromPixel(markerY, strip.height);
  memo.m_marker.m_memoNo = n;
  AddMarkerShapes({MarkerPlacement{markerX, markerY, n, 0, kPriorityHigh}});

  memo.m_param.m_content = m_currentBlock;
  memo.m_param.m_memoNo = n;
  memo.m_param.m_startPos = wave.m_startPos;
  memo.m_param.m_spanOffset = wave.m_spanOffset;
  memo.m_param.m_executionSize = wave.m_executionSize;
  m_memos.Append(std::move(memo));
  m_currentMemo = n;
}

void MyFrame::AddMemoItem(const std::string& text, int x, int y) {
  if (!SoundReady()) return;
  if (text.empty()) {
    LogLine(kEmptyMemo);
    return;
  }
  const int position = m_memos.FindItemList(m_currentMemo);
  if (position < 0) {
    LogLine("画面上のメモに不整合があり、追加できない可能性があります。");
    return;
  }
  Memo& memo = m_memos.At(size_t(position));
  const int priority = memo.Priority();
  const int itemNo = NewItemNumber(memo.m_items);
  if (itemNo == -1) return;  // the last number was -2: the file was damaged
  const CanvasSize main = MainCanvasSize();
  CArchMemo record;
  record.m_content = text;
  record.m_xRatio = RatioFromPixel(x, main.width);
  record.m_yRatio = RatioFromPixel(y, main.height);
  record.m_memoNo = m_currentMemo;
  record.m_itemNo = itemNo;
  record.m_freq = FreqFromRatio(m_wavePara->m_freqLow, m_wavePara->m_freqHigh, record.m_yRatio);
  memo.m_items.push_back(record);

  if (BeginsWithTag(text, kSoundMemoTag)) return;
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
  shape->m_itemIndex = itemNo;
  m_canvasPanel->AddShape(std::move(shape));
}

// ---- editing and deleting ----

void MyFrame::EditMemo(int memoNo, int itemNo) {
  if (!Allowed(WindowCommand::kEditMemo)) return;
  const int position = m_memos.FindItemList(memoNo);
  bool recordChanged = false;
  std::string newText;
  if (position >= 0) {
    for (CArchMemo& record : m_memos.At(size_t(position)).m_items) {
      if (record.m_itemNo != itemNo) continue;
      const std::optional<std::string> answer = m_prompter->AskText(kAskMemo, kAskMemo, record.m_content);
      if (!answer || answer->empty()) {
        LogLine("メモの編集を中断します。");
        return;
      }
      record.m_content = *answer;
      newText = *answer;
      recordChanged = true;
    }
  }
  if (!recordChanged) LogLine(msg::kNotFound);
  bool shapeChanged = false;
  if (recordChanged) {
    for (size_t i = 0; i < m_canvasPanel->m_shapes.size(); ++i) {
      const DragShape& old = *m_canvasPanel->m_shapes[i];
      if (old.m_itemIndex != itemNo) continue;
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
  if (!Allowed(WindowCommand::kDeleteMemo)) return;
  if (itemNo != 0) {
    const int position = m_memos.FindItemList(memoNo);
    bool removedRecord = false;
    std::string lastText;
    if (position >= 0) {
      std::vector<CArchMemo>& items = m_memos.At(size_t(position)).m_items;
      for (auto it = items.begin(); it != items.end();) {
        if (it->m_itemNo == itemNo) {
          lastText = it->m_content;
          it = items.erase(it);
          removedRecord = true;
        } else {
          ++it;
        }
      }
    }
    if (!removedRecord) LogLine(msg::kNotFound);
    if (removedRecord && BeginsWithTag(lastText, kSoundMemoTag)) return;
    bool removedShape = false;
    for (size_t i = m_canvasPanel->m_shapes.size(); i-- > 0;) {
      if (m_canvasPanel->m_shapes[i]->m_itemIndex == itemNo) {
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
  bool takesRemoved = false;
  for (unsigned guard = m_recordedChoice->GetCount() + 1; guard > 0 && m_recordedChoice->GetSelection() != wxNOT_FOUND;
       --guard)
    takesRemoved = RemoveSelectedTake(false) || takesRemoved;
  // With one container the three parts go together: the memo that the item
  // list lookup finds (the last match) is removed.
  const int position = m_memos.FindItemList(memoNo);
  const int markerPosition = m_memos.FindMarker(memoNo);
  m_canvasPanel->DeleteAllShapes();
  bool removedMarkerShape = false;
  for (size_t i = m_canvasPanelSub->m_shapes.size(); i-- > 0;) {
    if (m_canvasPanelSub->m_shapes[i]->m_groupId == memoNo) {
      // Markers are kept in list order: the shape at the memo's position is its own.
      if (position >= 0 && i != size_t(position) && m_canvasPanelSub->m_shapes.size() == m_memos.Count()) continue;
      m_canvasPanelSub->DeleteShape(m_canvasPanelSub->m_shapes[i].get());
      removedMarkerShape = true;
      break;
    }
  }
  if (position >= 0) m_memos.RemoveAt(size_t(position));
  const bool foundList = position >= 0;
  const bool foundMarker = markerPosition >= 0 || removedMarkerShape;
  if (!foundList) LogLine(msg::kNotFound);
  if (!foundMarker) LogLine(msg::kNotFound);
  if (foundList != foundMarker) LogLine(msg::kInvalidContent);
  m_recordedChoice->Clear();
  m_rec_canvasPanelUp->ClearCanvas();
  m_rec_canvasPanel->ClearCanvas();
  m_currentMemo = -1;
  m_canvasPanelSub->Refresh();
  Refresh();
  Update();
  if (takesRemoved) SaveMemoFile();
}

void MyFrame::DeleteRecording() {
  if (!Allowed(WindowCommand::kDeleteTake)) return;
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
  if (!PlainFileName(name)) {
    // A take name from a memo file that would reach outside the sound's folder.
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
  if (!Allowed(WindowCommand::kSortMemos) || m_memos.Empty()) return;
  const bool shapesFollow = m_canvasPanelSub->m_shapes.size() == m_memos.Count();
  for (size_t i = 0; i < m_memos.Count(); ++i) {
    size_t smallest = i;
    float least = 2.0f;
    for (size_t j = i; j < m_memos.Count(); ++j) {
      if (m_memos.At(j).m_marker.m_xRatio < least) {
        least = m_memos.At(j).m_marker.m_xRatio;
        smallest = j;
      }
    }
    if (!shapesFollow) {
      LogLine(msg::kInternalInconsistency);
      return;
    }
    m_memos.Move(smallest, i);
    m_canvasPanelSub->MoveShape(smallest, i);
  }
  Refresh();
  Update();
  LogLine("sorting memo by time");
}

void MyFrame::MoveMemoToFirst(int memoNo) {
  if (!Allowed(WindowCommand::kMoveMemoFirst) || m_memos.Empty()) return;
  const int position = m_memos.FindMarker(memoNo);
  if (position < 0) {
    LogLine(msg::kNotFound);
    return;
  }
  m_memos.Move(size_t(position), 0);
  m_canvasPanelSub->MoveShape(size_t(position), 0);
  Refresh();
  Update();
  LogLine("move memo to list first.");
}

void MyFrame::MoveMemoToLast(int memoNo) {
  if (!Allowed(WindowCommand::kMoveMemoLast) || m_memos.Empty()) return;
  const int position = m_memos.FindMarker(memoNo);
  if (position < 0) {
    LogLine(msg::kNotFound);
    return;
  }
  m_memos.Move(size_t(position), m_memos.Count() - 1);
  m_canvasPanelSub->MoveShape(size_t(position), m_canvasPanelSub->m_shapes.size() - 1);
  Refresh();
  Update();
  LogLine("move memo to list last.");
}

void MyFrame::SetMemoPriority(int memoNo, int priority) {
  if (!Allowed(WindowCommand::kSetPriority) || m_memos.Empty()) return;
  const int position = m_memos.FindMarker(memoNo);
  if (position < 0) {
    LogLine(msg::kNotFound);
    return;
  }
  if (priority != kPriorityMedium && priority != kPriorityLow) priority = kPriorityHigh;
  m_memos.At(size_t(position)).m_marker.SetPriority(priority);
  if (size_t(position) < m_canvasPanelSub->m_shapes.size()) {
    const DragShape& old = *m_canvasPanelSub->m_shapes[size_t(position)];
    auto marker = std::make_unique<DragShape>(kMarkerText, priority);
    marker->m_position = old.m_position;
    marker->m_groupId = old.m_groupId;
    marker->m_itemIndex = old.m_itemIndex;
    m_canvasPanelSub->ReplaceShape(size_t(position), std::move(marker));
  }
  m_canvasPanelSub->Refresh();
  m_canvasPanelSub->Update();
  m_dictationScript.clear();
  for (size_t i = 0; i < m_canvasPanel->m_shapes.size(); ++i) {
    const DragShape& old = *m_canvasPanel->m_shapes[i];
    // Pictures and script pieces keep their own priority; text shapes take the
    // new one. A script piece stays as it stands: after a dictation check it
    // shows the words the learner found, which a rebuild would hide again.
    const MemoContentKind kind = ContentKind(old.m_memoText);
    if (kind == MemoContentKind::kScript) continue;
    std::unique_ptr<DragShape> rebuilt = kind == MemoContentKind::kImage || kind == MemoContentKind::kScript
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
  if (!Allowed(WindowCommand::kPass) || m_currentMemo < 0 || m_memos.Empty()) return;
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
  if (!Allowed(WindowCommand::kUpdateParameters)) return;
  bool found = false;
  for (size_t i = 0; i < m_memos.Count(); ++i) {
    if (m_memos.At(i).m_param.m_memoNo == memoNo) {
      m_memos.At(i).m_param.m_content = m_currentBlock;
      found = true;
    }
  }
  if (!found) LogLine(msg::kNotFound);
}

// ---- shape positions ----

void MyFrame::StoreShapePositions() {
  if (m_currentMemo < 0 || !m_wavePara) return;
  const int position = m_memos.FindItemList(m_currentMemo);
  if (position < 0) return;
  const CanvasSize main = MainCanvasSize();
  for (CArchMemo& record : m_memos.At(size_t(position)).m_items) {
    bool hasShape = false;
    for (const auto& shape : m_canvasPanel->m_shapes) {
      if (shape->m_itemIndex != record.m_itemNo) continue;
      hasShape = true;
      record.m_xRatio = RatioFromPixel(shape->m_position.x, main.width);
      record.m_yRatio = RatioFromPixel(shape->m_position.y, main.height);
      record.m_freq = FreqFromRatio(m_wavePara->m_freqLow, m_wavePara->m_freqHigh, record.m_yRatio);
    }
    if (!hasShape && !BeginsWithTag(record.m_content, kSoundMemoTag))
      LogLine("メモの位置が保存されない可能性があります。");
  }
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
