// Showing memos: a memo's stretch and parameter block restored, its title and
// items laid over the main canvas, its takes offered; next and previous under
// the priority filter; the script pieces in clear or hidden.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/frame_ids.h"
#include "app/frame_sound.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "canvas/drag_shape.h"
#include "canvas/my_canvas_panel.h"
#include "memos/content_tags.h"
#include "memos/dictation.h"
#include "memos/memo_messages.h"
#include "memos/memo_search.h"
#include "memos/script_piece.h"
#include "platform/encoding.h"
#include "platform/file_util.h"
#include "scripts/script_loader.h"
#include "scripts/script_memos.h"

namespace kivrel {

namespace msg = memo_messages;

// ---- shapes made from records ----

void MyFrame::PlaceShapeCentred(DragShape& shape) {
  // The result is the top-left corner. On an 800 by 600 canvas a 200 by 100 picture gets (300,
  // 400): centred across, with its middle at three quarters of the height. A shape without a valid
  // picture counts as 0 by 0 and gets (400, 450).
  const CanvasSize main = MainCanvasSize();
  const int w = shape.m_picture.IsOk() ? shape.m_picture.GetWidth() : 0;
  const int h = shape.m_picture.IsOk() ? shape.m_picture.GetHeight() : 0;
  shape.m_position = wxPoint(main.width / 2 - w / 2, main.height * 3 / 4 - h / 2);
}

// Besides answering, this writes to the memo list's own record: m_yRatio is recomputed for the
// frequencies now displayed. A record outside the range keeps its old ratio, and without a sound
// nothing is touched.
bool MyFrame::ItemInRange(CArchMemo& record) {
  if (!m_wavePara) return false;
  const CWavPara& wave = *m_wavePara;
  if (!FreqInDisplayedRange(record.m_freq, wave.m_freqLow, wave.m_freqHigh)) return false;
  record.m_yRatio = RatioFromFreq(record.m_freq, wave.m_freqLow, wave.m_freqHigh);
  return true;
}

// A shape comes back in every case, so a missing or badly sized picture still leaves something on
// the canvas to edit.
std::unique_ptr<DragShape> MyFrame::MakePictureShape(const std::string& text, int priority) {
  std::unique_ptr<DragShape> shape;
  if (!ContainsTag(text, kImageMemoTag)) {
    LogLine("[ImageMemo]= not found");
    shape = std::make_unique<DragShape>(text, priority);
  } else {
    const std::string path = MemoSideFilePath(m_basePath, TagValue(text, kImageMemoTag));
    wxImage image;
    PictureLoad loaded;
    {
      wxLogNull quiet;  // an unreadable picture is reported by the shape's text
      loaded = LoadMemoPicture(path, ImageSizeAcceptable, &image);
    }
    if (loaded == PictureLoad::kUnreadable)
      shape = std::make_unique<DragShape>("image file not found. will you edit this ?", priority);
    else if (loaded == PictureLoad::kBadSize)
      shape = std::make_unique<DragShape>("image size not good. will you edit this ?", priority);
    else
      shape = std::make_unique<DragShape>(wxBitmap(image), priority);
    shape->SetText(text);
  }
  // The whole tagged text stays with the shape, because SetMemoPriority() later tells the kind
  // from it and makes the picture again from it.
  shape->m_memoText = text;
  return shape;
}

// Turns the item's reference into words by cutting them out of m_scriptLines, which
// ReadEditedScriptLines() fills when an episode is opened. A reference that cannot be cut gives a
// shape with a message and adds nothing to the dictation script.
std::unique_ptr<DragShape> MyFrame::MakeScriptShape(const std::string& text, int priority) {
  if (!ContainsTag(text, kEslScriptTag)) {
    LogLine("[EslScript]= not found");
    auto shape = std::make_unique<DragShape>(text, priority);
    shape->m_memoText = text;
    return shape;
  }
  const ScriptPiece piece = CutScriptPiece(text, m_scriptLines);
  std::unique_ptr<DragShape> shape;
  if (piece.status == ScriptPieceStatus::kBadParam) {
    shape = std::make_unique<DragShape>("bad param. will you edit this ?", priority);
  } else if (piece.status == ScriptPieceStatus::kEmpty || piece.text.empty()) {
    shape = std::make_unique<DragShape>("empty string, something worng", priority);
  } else {
    const bool hidden = m_nonDispScript->GetValue();
    shape = std::make_unique<DragShape>(hidden ? HiddenScriptText(piece.text) : piece.text, priority);
    // The clear words are kept even when the shape shows the hidden form.
    shape->m_scriptPiece = piece.text;
    // Pieces gather in the order their shapes are made: "good morning" and then "see you" give
    // "good morning see you ". Whoever rebuilds a memo's shapes must clear m_dictationScript
    // first, or the pieces are in it twice.
    m_dictationScript += piece.text + " ";
  }
  shape->m_memoText = text;
  return shape;
}

std::unique_ptr<DragShape> MyFrame::MakeItemShape(const std::string& text, int priority) {
  switch (ContentKind(text)) {
    case MemoContentKind::kImage: return MakePictureShape(text, priority);
    case MemoContentKind::kScript: return MakeScriptShape(text, priority);
    default: {
      auto shape = std::make_unique<DragShape>(text, priority);
      shape->m_memoText = text;
      return shape;
    }
  }
}

// ---- showing a memo ----

void MyFrame::DisplayMemo(int memoNo) {
  // Everything of the previous memo is dropped before the new one is looked up. Each early return
  // below therefore leaves an empty canvas and m_currentMemo at -1, which is how ShowMemo() knows
  // that the display failed.
  StopPlayback();
  // Another memo: the last take's scores are not this memo's.
  m_session.takes.Clear();
  ShowTakeScores();
  m_dictationScript.clear();
  m_recordedChoice->Clear();
  m_rec_canvasPanelUp->ClearCanvas();
  m_rec_canvasPanel->ClearCanvas();
  // Kept only when a memo was on show, so a failed display in between does not wipe the way back.
  // Going from memo 3 to memo 5 sets it to 3; ShowLastMemo() then shows 3 and leaves 5 here, so
  // repeated calls alternate between the two.
  if (m_currentMemo != -1) m_lastMemo = m_currentMemo;
  m_currentMemo = -1;
  m_canvasPanel->DeleteAllShapes();
  if (!SoundReady()) return;

  const int paramPosition = m_memos.FindParam(memoNo);
  if (paramPosition < 0) {
    LogLine(msg::kNotFound);
    return;
  }
  const CArchMemo param = m_memos.At(size_t(paramPosition)).m_param;
  m_text = param.m_content;
  ValidateParameters();
  m_canvasPanelSub2->DropHighlight();
  if (!SoundReady()) return;  // the validated block could not be given memory

  CWavPara& wave = *m_wavePara;
  // The record comes from a file: keep the block inside the sound.
  wave.m_startPos = std::clamp(param.m_startPos, 0, std::max(wave.m_totalSamples - wave.m_executionSize, 0));
  // The input is read from m_startPos, so this has to follow the clamp above.
  wave.FillAnalysisInput();
  MoveSpanTo(param.m_spanOffset);
  // The strip draws the whole sound in m_overviewCount points, so sample positions are scaled down
  // to it. With 800 points for 1,600,000 samples, a block of 32,000 samples starting at 400,000 is
  // highlighted from 200 to 216. The test keeps an empty sound from dividing by zero.
  if (wave.m_totalSamples > 0) {
    const double r = double(wave.m_overviewCount) / wave.m_totalSamples;
    const int a = int(wave.m_startPos * r);
    m_canvasPanelSub->HighlightSamples16(a, a + int(param.m_executionSize * r));
  }

  const int position = m_memos.FindItemList(memoNo);
  if (position < 0) {
    LogLine(msg::kNotFound);
    return;
  }
  const Memo& memo = m_memos.At(size_t(position));
  if (memo.m_items.empty()) {
    LogLine(msg::kNotFound);
  } else {
    ListMemoTakes(memo);
    AddMemoShapes(memoNo, MemoShapes::kJustShown);
    SelectLastTake();
  }
  // Set only here, at the end, once the parameter block and the item list have both been found. An
  // empty item list is logged but still counts as shown.
  m_currentMemo = memoNo;
  m_decttext->Clear();
  m_canvasPanel->Refresh();
  Refresh();
  Update();
}

// SetSelection() sends no event in wxWidgets, so the handler for choosing a take is called by
// hand. With an empty list the recording canvases are cleared and m_takeLoaded goes false, so no
// earlier take passes for this memo's.
void MyFrame::SelectLastTake() {
  if (m_recordedChoice->GetCount() > 0) m_recordedChoice->SetSelection(int(m_recordedChoice->GetCount()) - 1);
  const int selection = m_recordedChoice->GetSelection();
  if (selection != wxNOT_FOUND) {
    // Choosing the take logs its " selected." line itself.
    if (m_frameSound) m_frameSound->Record().OnRecordedChoice(Utf8(m_recordedChoice->GetString(unsigned(selection))));
    m_takeLoaded = true;
  } else {
    LogLine("recorded data not exist.");
    m_rec_canvasPanelUp->ClearCanvas();
    m_rec_canvasPanel->ClearCanvas();
    m_rec_canvasPanelUp->m_hasData = false;
    m_takeLoaded = false;
  }
}

void MyFrame::ShowMemo(int memoNo) {
  DisplayMemo(memoNo);
  // DisplayMemo() returns nothing; the number matches only if it got to its end, so a memo that
  // could not be shown is not played.
  if (m_currentMemo == memoNo) PlayShownMemo();
}

void MyFrame::ShowLastMemo() {
  if (m_lastMemo == -1) return;
  ShowMemo(m_lastMemo);
}

void MyFrame::ShowNextMemo(int memoNo) { ShowNeighbourMemo(memoNo, true); }
void MyFrame::ShowPrevMemo(int memoNo) { ShowNeighbourMemo(memoNo, false); }

void MyFrame::ShowNeighbourMemo(int memoNo, bool next) {
  if (m_memos.Empty()) return;
  m_memoTourRunning = true;
  // A missing control, or one with nothing selected (-1), counts as entry 0.
  const int limit = m_priorlimit ? std::max(m_priorlimit->GetSelection(), 0) : 0;
  const int position = m_memos.FindItemList(memoNo);
  int chosen = -1;
  for (int candidate : MemoCandidatePositions(position, int(m_memos.Count()),
                                              next ? SearchDirection::kForward : SearchDirection::kBackward)) {
    const Memo& memo = m_memos.At(size_t(candidate));
    if (PassesPriorityFilter(memo.Priority(), limit)) {
      // The number comes from the title record if the memo has one, otherwise from its strip
      // marker.
      chosen = memo.Title() ? memo.Title()->m_memoNo : memo.m_marker.m_memoNo;
      break;
    }
  }
  m_memoTourRunning = false;
  if (chosen < 0) {
    LogLine("memo not found.");
    return;
  }
  // With this box ticked the step to the neighbour starts a calculation instead of playing the
  // memo.
  if (m_containSsft->GetValue()) {
    DisplayMemo(chosen);
    StartCalculation();
  } else {
    ShowMemo(chosen);
  }
}

void MyFrame::ShowAllMemosInView(int) {
  if (!SoundReady()) return;
  StopPlayback();
  // Both wave canvases, the sound's and the recording's, get their play range widened to all the
  // samples they hold.
  for (myCanvasPanel* canvas : {m_canvasPanelUp, m_rec_canvasPanelUp}) {
    canvas->ClearHighlight();
    canvas->m_playStart = 0;
    canvas->m_playLength = canvas->m_waveCount;
    canvas->Refresh();
    canvas->Update();
  }
  StartCalculation();
}

// Every shape of a memo on the main canvas comes from here. The title is
// centred on a memo just shown and on the single-frame spectrum, and stands
// where it was put on the picture; pictures and script pieces stand where
// they were put; plain items appear on the picture only. Items whose
// frequency is outside the displayed range are left off; takes have no shape.
void MyFrame::AddMemoShapes(int memoNo, MemoShapes which) {
  const int position = m_memos.FindItemList(memoNo);
  if (position < 0) return;
  Memo& memo = m_memos.At(size_t(position));
  const int priority = memo.Priority();
  const bool picture = m_canvasPanel->m_displayMode == kDisplayTimeFrequency;
  const CanvasSize main = MainCanvasSize();
  bool first = true;
  for (CArchMemo& record : memo.m_items) {
    // Decided before takes are skipped: if the first record is a take, the memo gets no title
    // shape, and the second record is not treated as the title in its place.
    const bool isTitle = first;
    first = false;
    if (ContainsTag(record.m_content, kSoundMemoTag)) continue;
    // Also moves the record to where its frequency is in the displayed range.
    const bool inRange = ItemInRange(record);
    const MemoContentKind kind = ContentKind(record.m_content);
    const bool media = kind == MemoContentKind::kImage || kind == MemoContentKind::kScript;
    std::unique_ptr<DragShape> shape;
    // This branch ignores the frequency range, so a title is centred even when its own frequency
    // is not displayed. On a memo just shown it is plain text whatever its tag; for a view other
    // than the picture, MakeItemShape() turns an image or script title into its picture or words.
    if (isTitle && (which == MemoShapes::kJustShown || !picture)) {
      shape = which == MemoShapes::kJustShown ? std::make_unique<DragShape>(record.m_content, priority)
                                              : MakeItemShape(record.m_content, priority);
      shape->m_memoText = record.m_content;
      PlaceShapeCentred(*shape);
    } else if (inRange && (media || (picture && which == MemoShapes::kForView))) {
      shape = MakeItemShape(record.m_content, priority);
      shape->m_position =
          wxPoint(PixelFromRatio(main.width, record.m_xRatio), PixelFromRatio(main.height, record.m_yRatio));
    }
    if (!shape) continue;
    // Group and item number tie the shape to its record: EditMemo(), DeleteMemo() and
    // StoreShapePositions() find shapes by this pair, so a shape without them could be neither
    // edited nor saved in place.
    shape->m_groupId = memoNo;
    shape->m_itemIndex = record.m_itemNo;
    m_canvasPanel->AddShape(std::move(shape));
  }
}

// The memo's takes, in the take list.
void MyFrame::ListMemoTakes(const Memo& memo) {
  // Names are appended to m_recordedChoice, not replaced, so both callers clear the control
  // beforehand.
  m_session.takes.Show(TakesOfMemo(memo));
  for (const std::string& take : m_session.takes.Names()) m_recordedChoice->Append(U(take));
}

// Only the shapes are made again; the sound position, the take list and m_currentMemo stay as they
// are. The dictation script is emptied because making the script shapes fills it anew.
void MyFrame::RedrawMemoShapes() {
  if (m_currentMemo < 0) return;
  m_canvasPanel->DeleteAllShapes();
  m_dictationScript.clear();
  AddMemoShapes(m_currentMemo, MemoShapes::kForView);
  m_canvasPanel->Refresh();
}

// For when the shown memo's records have changed, as after a deleted take or an undo. The list is
// filled before SelectLastTake() runs, since that picks from the control.
void MyFrame::RefreshMemoTakes() {
  m_recordedChoice->Clear();
  m_rec_canvasPanelUp->ClearCanvas();
  m_rec_canvasPanel->ClearCanvas();
  if (m_currentMemo < 0) return;
  const int position = m_memos.FindItemList(m_currentMemo);
  if (position < 0) return;
  m_canvasPanel->DeleteAllShapes();
  m_dictationScript.clear();
  ListMemoTakes(m_memos.At(size_t(position)));
  AddMemoShapes(m_currentMemo, MemoShapes::kForView);
  SelectLastTake();
  m_canvasPanel->Refresh();
}

void MyFrame::ShowScript() {
  // MakeScriptShape() reads the checkbox itself, so the box is switched for the length of one
  // redraw and then put back. The words stay in clear only until the shapes are next rebuilt,
  // which follows the learner's setting again.
  const bool remembered = m_nonDispScript->GetValue();
  m_nonDispScript->SetValue(false);
  RedrawMemoShapes();
  m_nonDispScript->SetValue(remembered);
  m_canvasPanel->Refresh();
  m_canvasPanel->Update();
}

void MyFrame::HideScript() {
  const bool remembered = m_nonDispScript->GetValue();
  m_nonDispScript->SetValue(true);
  RedrawMemoShapes();
  m_nonDispScript->SetValue(remembered);
  m_canvasPanel->Refresh();
  m_canvasPanel->Update();
}

void MyFrame::OnMemoNavigation(wxCommandEvent& event) {
  if (m_currentMemo == -1) {
    LogLine("メモのある位置にいません。まず適当なメモを表示してください");
    return;
  }
  switch (event.GetId()) {
    case kIdNextMemo: ShowNextMemo(m_currentMemo); break;
    case kIdPrevMemo: ShowPrevMemo(m_currentMemo); break;
    case kIdShowScript: ShowScript(); break;
    case kIdHideScript: HideScript(); break;
    default: break;
  }
}

// Until the script subsystem joins the window, the learner's edited script
// is what script items point into.
void MyFrame::ReadEditedScriptLines() {
  // Emptied before anything can fail: with no base path or no readable file, script items find no
  // lines rather than those of the episode opened before.
  m_scriptLines.clear();
  if (m_basePath.empty()) return;
  // Regular files only: a FIFO by that name must not hold the window.
  std::string bytes;
  if (!ReadWholeFile(m_basePath + kEditedScriptSuffix, &bytes)) return;
  std::vector<std::string> lines;
  // The file is in code page 932 and is converted before it is split. getline() drops the line
  // ends, so each is put back, and a last line without one gains it: "a\nb" becomes "a\n" and
  // "b\n".
  std::istringstream text(Cp932ToUtf8(bytes));
  std::string line;
  while (std::getline(text, line)) lines.push_back(line + "\n");
  m_scriptLines = MakeScriptLineMemos(lines);
}

}  // namespace kivrel
