/*
 * Shows the canvas picture, lets the user mark a play range or drag memos on it, and turns popup
 * choices into commands for the main window. Painting goes in layers, first the picture, then the
 * melody lines, then the memos; the last two are drawn on the window only, so the picture itself
 * never contains them. The kind of canvas decides whether the left button selects a range, moves a
 * memo or does nothing. m_dragState runs from 0 (idle) through 1 (pressed) to 2 (moved beyond the
 * tolerance). A right click may leave its position in m_popupPos, which the memo commands take
 * once and clear.
 */
#include "canvas/my_canvas_panel.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "canvas/memo_listener.h"
#include "platform/prompter.h"

namespace kivrel {

namespace {

const char kSizeChangedMessage[] = "画面サイズが変更されています。再描画を行ってください。";
const char kAskMemo[] = "メモを入力してください。";

// The text goes in as an argument, so that a percent sign in it is not read as a format.
void Log(const char* utf8) { wxLogMessage("%s", wxString::FromUTF8(utf8)); }

}  // namespace

myCanvasPanel::myCanvasPanel(wxWindow* parent, IProcMemoListener* listener)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel"), m_memoListener(listener) {
  // OnPaint also lets this top-level window prepare the DC.
  m_frame = wxGetTopLevelParent(parent);
  SetCursor(wxCursor(wxCURSOR_ARROW));
  // Painting only copies the picture; letting the toolkit erase first would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The pictures bring their own colours; what shows around a picture that is
  // smaller than the panel must not follow a dark desktop theme either.
  SetBackgroundColour(*wxWHITE);
  Bind(wxEVT_PAINT, &myCanvasPanel::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &myCanvasPanel::OnMouseEvent, this);
  Bind(wxEVT_LEFT_UP, &myCanvasPanel::OnMouseEvent, this);
  Bind(wxEVT_MOTION, &myCanvasPanel::OnMouseEvent, this);
  Bind(wxEVT_RIGHT_DOWN, &myCanvasPanel::OnMouseEvent, this);
  // Popup ids have to lie within 0 to 32; OnPopupCommand tests the same range.
  Bind(wxEVT_MENU, &myCanvasPanel::OnPopupCommand, this, 0, 32);
}

myCanvasPanel::~myCanvasPanel() {
  // Ending the drag gives back the mouse capture, which a window must not hold when it is
  // destroyed.
  if (m_shapeDragImage) m_shapeDragImage->EndDrag();
}

void myCanvasPanel::PictureChanged(bool update) {
  // Refresh only queues a repaint; Update carries it out before returning.
  Refresh(false);
  if (update) Update();
}

void myCanvasPanel::ClearCanvas() {
  ForgetData();
  m_melody = MelodyOverlay();
  // The shapes stood on the picture that is gone: a memo's title left behind
  // would stay clickable with nothing under it.
  DeleteAllShapes();
  m_dragState = 0;
  m_dragStart = wxPoint();
  // (-1, -1) means that no popup position is waiting; TakePopupShape and AddMemoAtPopup test for
  // it.
  m_popupPos = wxPoint(-1, -1);
  SetCursor(wxCursor(wxCURSOR_ARROW));
  InitCanvas();
  Refresh();
  Update();
}

void myCanvasPanel::SnapshotCanvas() {
  m_archbitmap.reset();
  if (m_camvasBitmap) {
    // Going through an image makes a separate copy of the pixels, since copied wxBitmap objects
    // share theirs. Memos and melody lines are not in it, because OnPaint draws them on the window
    // only.
    m_archbitmap = std::make_unique<wxBitmap>(m_camvasBitmap->ConvertToImage(), 24);
    wxASSERT_MSG(m_archbitmap->IsOk(), "m_archbitmap");
  }
  Refresh();
  Update();
}

void myCanvasPanel::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  PrepareDC(dc);
  if (m_frame) m_frame->PrepareDC(dc);
  // A paint can come before anything was drawn; a white picture then stands in. The bitmap is at
  // least 1 x 1, as one of size zero would be invalid, while m_bitmapWidth and m_bitmapHeight keep
  // the real client size.
  if (!m_camvasBitmap) {
    const wxSize size = GetClientSize();
    m_camvasBitmap = std::make_unique<wxBitmap>(std::max(size.x, 1), std::max(size.y, 1), 24);
    m_bitmapWidth = size.x;
    m_bitmapHeight = size.y;
    wxMemoryDC blank(*m_camvasBitmap);
    blank.SetBackground(*wxWHITE_BRUSH);
    blank.Clear();
  }
  // A picture smaller than the panel (after a resize without redraw) stays in
  // the top-left corner; the rest shows the panel's background.
  const wxSize client = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(GetBackgroundColour()));
  // For a picture of 600 x 400 in a panel of 800 x 500, this fills 200 x 500 at the right and the
  // next test fills 800 x 100 at the bottom. The background is not erased for us, so these strips
  // would otherwise keep old pixels.
  if (client.x > m_camvasBitmap->GetWidth())
    dc.DrawRectangle(m_camvasBitmap->GetWidth(), 0, client.x - m_camvasBitmap->GetWidth(), client.y);
  if (client.y > m_camvasBitmap->GetHeight())
    dc.DrawRectangle(0, m_camvasBitmap->GetHeight(), client.x, client.y - m_camvasBitmap->GetHeight());
  dc.DrawBitmap(*m_camvasBitmap, 0, 0, true);
  PaintMelody(dc);
  PaintShapes(dc);
}

void myCanvasPanel::SetMelodyOverlay(MelodyOverlay overlay) {
  m_melody = std::move(overlay);
  Refresh();
}

void myCanvasPanel::PaintMelody(wxDC& dc) {
  if (m_melody.empty() || m_displayMode != kDisplayTimeFrequency || !m_camvasBitmap) return;
  const DrawArea a = Area();
  if (a.w <= 0 || a.h <= 0) return;
  // One octave above and below the speaker's median fill the picture's height.
  auto x = [&](double p) { return a.x0 + int(std::lround(std::clamp(p, 0.0, 1.0) * a.w)); };
  // With a height of 240 and y0 = 2, the value 0 lies at 122, +6 at 62 and +12 at 2. Anything
  // beyond 12 either way is held at the edge.
  auto y = [&](double st) {
    return a.y0 + int(std::lround(a.h / 2.0 - std::clamp(st, -12.0, 12.0) * (a.h / 2.0) / 12.0));
  };
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxColour(220, 30, 30)));
  // Each parted span becomes a red bar 6 pixels high along the bottom edge, at least 1 pixel wide
  // so that a very short span still shows.
  for (const auto& [from, to] : m_melody.parted)
    dc.DrawRectangle(x(from), a.y0 + a.h - 6, std::max(1, x(to) - x(from)), 6);
  // A segment needs a value at both of its ends, so a NaN leaves a gap and a single value between
  // two NaNs draws nothing. The loop stops at the shorter of the two lists.
  auto line = [&](const std::vector<double>& st, const wxPen& pen) {
    dc.SetPen(pen);
    for (size_t i = 1; i < st.size() && i < m_melody.position.size(); ++i)
      if (!std::isnan(st[i - 1]) && !std::isnan(st[i]))
        dc.DrawLine(x(m_melody.position[i - 1]), y(st[i - 1]), x(m_melody.position[i]), y(st[i]));
  };
  // The take is drawn after the model, so it lies on top where the two meet.
  line(m_melody.model, wxPen(wxColour(255, 255, 255), 1, wxPENSTYLE_DOT));
  line(m_melody.take, wxPen(wxColour(0, 230, 255), 2));
}

// ---- shapes ----

DragShape* myCanvasPanel::AddShape(std::unique_ptr<DragShape> shape) {
  // A new shape goes to the end of the list and is painted last, above the others. The canvas owns
  // it; the returned pointer survives growth of the list, but not the deletion or replacement of
  // the shape.
  m_shapes.push_back(std::move(shape));
  return m_shapes.back().get();
}

void myCanvasPanel::PaintShapes(wxDC& dc) {
  // The pressed shape is left out because the drag image shows it. MyDragImage fills its backing
  // through this method too, so the shape does not remain at its old place behind the drag.
  for (const auto& shape : m_shapes)
    if (shape->m_visible && shape.get() != m_pressedShape) shape->DrawShape(dc, shape.get() == m_hoverShape);
}

int myCanvasPanel::ShapeIndexAt(const wxPoint& point) const {
  // Where memos overlap, the lowest index wins. Hidden shapes count as well, which ShapeMouse
  // allows for by testing m_visible.
  for (size_t i = 0; i < m_shapes.size(); ++i)
    if (m_shapes[i]->Contains(point)) return int(i);
  return -1;
}

DragShape* myCanvasPanel::ShapeAt(const wxPoint& point) const {
  const int index = ShapeIndexAt(point);
  return index < 0 ? nullptr : m_shapes[size_t(index)].get();
}

void myCanvasPanel::DeleteAllShapes() {
  // A drag in progress loses its shape: end it first.
  if (m_shapeDragImage) {
    m_shapeDragImage->Hide();
    m_shapeDragImage->EndDrag();
    m_shapeDragImage.reset();
  }
  m_dragState = 0;
  // Both pointers refer to objects owned by m_shapes, so they are cleared before the list frees
  // them.
  m_pressedShape = nullptr;
  m_hoverShape = nullptr;
  m_shapes.clear();
}

bool myCanvasPanel::DeleteShape(DragShape* shape) {
  // Only addresses are compared, so a null or unknown pointer is never followed and simply gives
  // false.
  auto it = std::find_if(m_shapes.begin(), m_shapes.end(), [&](const auto& s) { return s.get() == shape; });
  if (it == m_shapes.end()) return false;
  if (m_pressedShape == shape) m_pressedShape = nullptr;
  if (m_hoverShape == shape) m_hoverShape = nullptr;
  m_shapes.erase(it);
  return true;
}

// The new shape takes over the index, and with it the place in the painting and hit order. An
// index past the end is ignored, and the shape passed in is then destroyed.
void myCanvasPanel::ReplaceShape(size_t index, std::unique_ptr<DragShape> shape) {
  if (index >= m_shapes.size()) return;
  if (m_pressedShape == m_shapes[index].get()) m_pressedShape = nullptr;
  if (m_hoverShape == m_shapes[index].get()) m_hoverShape = nullptr;
  m_shapes[index] = std::move(shape);
}

void myCanvasPanel::MoveShape(size_t from, size_t to) {
  if (from >= m_shapes.size() || to >= m_shapes.size() || from == to) return;
  // `to` is the index the shape has afterwards, counted with the shape already taken out: moving 0
  // to 2 in A B C D gives B C A D.
  std::unique_ptr<DragShape> shape = std::move(m_shapes[from]);
  m_shapes.erase(m_shapes.begin() + long(from));
  m_shapes.insert(m_shapes.begin() + long(to), std::move(shape));
}

// ---- mouse ----

bool myCanvasPanel::SizeCheck(bool logIt) {
  // Columns and memo positions refer to the picture's pixels, so the left button acts only while
  // the picture still has the panel's size. True means that it has.
  if (!IsCanvasSizeChanged()) return true;
  if (logIt) Log(kSizeChangedMessage);
  return false;
}

void myCanvasPanel::OnMouseEvent(wxMouseEvent& event) {
  if (!m_hasData) return;
  const CanvasBehaviour behaviour = BehaviourOf(m_recCanvas, m_tfCanvas, m_isWave16, m_displayMode);
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_RIGHT_DOWN) {
    switch (behaviour) {
      case CanvasBehaviour::kRecording: ShowRecMenu(event.GetPosition()); break;
      case CanvasBehaviour::kOverview: ShowMemoListMenu(event.GetPosition()); break;
      case CanvasBehaviour::kSpectrum:
      case CanvasBehaviour::kImage: ShowMainMenu(event.GetPosition()); break;
      case CanvasBehaviour::kWave: ShowWaveMenu(event.GetPosition()); break;
      case CanvasBehaviour::kNone: break;
    }
    return;
  }
  // Motion counts only with a button held; plain pointer movement changes nothing.
  const bool dragging = type == wxEVT_MOTION && event.Dragging();
  if (type != wxEVT_LEFT_DOWN && type != wxEVT_LEFT_UP && !dragging) return;
  // On the overview and the single-frame spectrum the left button has no effect.
  if (behaviour == CanvasBehaviour::kRecording || behaviour == CanvasBehaviour::kWave)
    RangeMouse(event);
  else if (behaviour == CanvasBehaviour::kImage)
    ShapeMouse(event);
}

void myCanvasPanel::RangeMouse(wxMouseEvent& event) {
  const wxPoint at = event.GetPosition();
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_LEFT_DOWN) {
    if (!SizeCheck(true)) return;
    m_dragStart = at;
    Log("再生位置の設定を開始します。");
    m_dragState = 1;
    // The stop command goes out at the press, before the range is touched.
    if (m_memoListener) m_memoListener->RunCommand({WindowCommand::kStop});
  } else if (type == wxEVT_MOTION) {
    // State 0 means the press was not accepted here, for example because it fell on another
    // window; motion and release are then ignored.
    if (m_dragState == 0 || !SizeCheck(true)) return;
    if (m_dragState == 1 && BeyondDragTolerance(at.x, at.y, m_dragStart.x, m_dragStart.y)) m_dragState = 2;
  } else if (type == wxEVT_LEFT_UP) {
    if (m_dragState == 0 || !SizeCheck(true)) return;
    m_dragEnd = at;
    Log("再生位置の設定を終了します。");
    // A plain click also arrives here, as the release does not ask whether state 2 was reached.
    // Its start and end columns nearly coincide, and a range judged too narrow comes back as
    // `whole`, which takes the highlight away. SizeCheck has passed, so the client width equals
    // the picture's width.
    const PlayRangeSelection range = PlayRangeFromColumns(m_dragStart.x, at.x, GetClientSize().x, m_waveCount);
    m_playStart = range.playStart;
    m_playLength = range.playLength;
    if (range.whole) {
      ClearHighlight();
      Refresh();
      Update();
      Log("再生幅が小さいため、再生位置の初期化と判断しました。");
    } else {
      HighlightColumns(range.highlightX, range.highlightN);
      Refresh();
      Update();
      Log("再生位置を設定しました。");
    }
    if (m_memoListener) m_memoListener->RunCommand({WindowCommand::kStop});
    m_dragState = 0;
  }
}

void myCanvasPanel::ShapeMouse(wxMouseEvent& event) {
  const wxPoint at = event.GetPosition();
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_LEFT_DOWN) {
    if (!SizeCheck(true)) return;
    // The snapshot is renewed at each accepted press, even beside a memo, because the drag image
    // fills its backing from it.
    m_archbitmap.reset();
    if (m_camvasBitmap) m_archbitmap = std::make_unique<wxBitmap>(m_camvasBitmap->ConvertToImage(), 24);
    if (DragShape* shape = ShapeAt(at)) {
      m_dragState = 1;
      m_dragStart = at;
      m_pressedShape = shape;
    }
    return;
  }
  if (type == wxEVT_MOTION) {
    if (m_dragState == 0 || !SizeCheck(true)) return;
    if (m_dragState == 1) {
      // Until the pointer leaves the tolerance around the press, the gesture remains a click and
      // the memo stays put.
      if (!m_pressedShape || !BeyondDragTolerance(at.x, at.y, m_dragStart.x, m_dragStart.y)) return;
      m_dragState = 2;
      m_shapeDragImage.reset();
      // The memo is hidden and the panel repainted at once, before the drag image appears;
      // otherwise the memo would be seen twice.
      m_pressedShape->m_visible = false;
      Refresh(true);
      Update();
      m_shapeDragImage = std::make_unique<MyDragImage>(this, m_pressedShape->m_picture, wxCursor(wxCURSOR_HAND));
      // The pointer's offset inside the memo: a press at (130, 80) on a memo at (100, 70) gives
      // (30, 10), so the memo does not jump under the pointer.
      const wxPoint hotSpot = m_dragStart - m_pressedShape->m_position;
      if (!m_pressedShape->m_picture.IsOk() || !m_shapeDragImage->BeginDrag(hotSpot, this, false)) {
        m_shapeDragImage.reset();
        m_dragState = 0;
        return;
      }
      m_shapeDragImage->Move(at);
      m_shapeDragImage->Show();
      return;
    }
    DragShape* under = ShapeAt(at);
    const bool dropOld = m_hoverShape && (!under || under != m_hoverShape);
    // ShapeAt also finds the dragged memo at its old place; the m_visible test keeps it from being
    // highlighted there.
    const bool takeNew = under && under->m_visible && under != m_hoverShape;
    bool hidden = false;
    if (dropOld || takeNew) {
      // The drag image is taken off the screen before the panel repaints, as it would otherwise
      // later restore pixels from before the highlight changed.
      if (m_shapeDragImage) m_shapeDragImage->Hide();
      hidden = true;
      // Moving straight from one memo to another sets both flags and takes the new one; moving
      // onto bare picture sets only dropOld and clears the highlight.
      m_hoverShape = takeNew ? under : nullptr;
      Refresh(dropOld);
      Update();
    }
    if (m_shapeDragImage) {
      m_shapeDragImage->Move(at);
      if (hidden) m_shapeDragImage->Show();
    }
    return;
  }
  // Left button up.
  if (m_dragState == 0 || !SizeCheck(true)) return;
  m_dragState = 0;
  m_dragEnd = at;
  // A click that never became a drag has no drag image; it only lets go of the memo.
  if (!m_pressedShape || !m_shapeDragImage) {
    m_pressedShape = nullptr;
    return;
  }
  const wxSize client = GetClientSize();
  // The memo moves by the pointer's whole path: pressed at (130, 80) and released at (200, 100), a
  // memo at (100, 70) lands at (170, 90).
  const wxPoint moved(at.x + m_pressedShape->m_position.x - m_dragStart.x,
                      at.y + m_pressedShape->m_position.y - m_dragStart.y);
  // A drop that DropInside refuses leaves the memo where it was. The positions are stored in
  // either case.
  if (DropInside(moved.x, moved.y, client.x, client.y)) m_pressedShape->m_position = moved;
  m_shapeDragImage->Hide();
  m_shapeDragImage->EndDrag();
  m_shapeDragImage.reset();
  m_pressedShape->m_visible = true;
  m_hoverShape = nullptr;
  m_pressedShape = nullptr;
  if (m_memoListener) m_memoListener->RunCommand({WindowCommand::kStorePositions});
  Refresh();
}

// ---- menus ----

namespace {

// The window's command behind a popup item (adding and deleting a memo ask
// their question here first).
std::optional<WindowCommand> PopupCommand(int id) {
  using W = WindowCommand;
  switch (id) {
    // RunPopupCommand handles adding and deleting before it looks here, but ShowMenu needs both
    // entries to grey their items.
    case kPopupAddMemo: return W::kAddMemo;
    case kPopupDeleteMemo: return W::kDeleteMemo;
    case kPopupEditMemo: return W::kEditMemo;
    case kPopupShowMemo: return W::kShowMemo;
    case kPopupNextMemo: return W::kNextMemo;
    case kPopupPrevMemo: return W::kPrevMemo;
    case kPopupAllMemosInView: return W::kShowAllMemos;
    case kPopupMoveFirst: return W::kMoveMemoFirst;
    case kPopupMoveLast: return W::kMoveMemoLast;
    // The three priorities share one command; RunPopupCommand tells them apart by the id.
    case kPopupPriorityHigh:
    case kPopupPriorityMedium:
    case kPopupPriorityLow: return W::kSetPriority;
    case kPopupLastMemo: return W::kShowLastMemo;
    case kPopupSortByTime: return W::kSortMemos;
    case kPopupPlayRecording: return W::kPlayTake;
    case kPopupRecordingTimeFrequency: return W::kTakeTimeFrequency;
    case kPopupPlay: return W::kPlay;
    case kPopupStop: return W::kStop;
    case kPopupRedraw: return W::kRedraw;
    case kPopupSaveMemos: return W::kSave;
    case kPopupShowScript: return W::kShowScript;
    case kPopupHideScript: return W::kHideScript;
    case kPopupShowStandard: return W::kShowStandard;
    case kPopupShowRestored: return W::kShowRestored;
    case kPopupSetRange: return W::kSetRange;
    case kPopupClearRange: return W::kClearRange;
    case kPopupTimeFrequency: return W::kTimeFrequency;
    case kPopupPriorityStatistics: return W::kPriorityStatistics;
    case kPopupPitch: return W::kPitch;
    case kPopupRecordingPitch: return W::kTakePitch;
    default: return std::nullopt;
  }
}

// The items that act on the memo under the pointer.
bool PopupNeedsShape(int id) {
  // Deleting also acts on a memo but is not listed, since DeleteMemoAtPopup takes the shape
  // itself.
  switch (id) {
    case kPopupEditMemo: case kPopupShowMemo: case kPopupNextMemo: case kPopupPrevMemo:
    case kPopupAllMemosInView: case kPopupMoveFirst: case kPopupMoveLast:
    case kPopupPriorityHigh: case kPopupPriorityMedium: case kPopupPriorityLow:
      return true;
    default:
      return false;
  }
}

}  // namespace


std::vector<PopupEntry> myCanvasPanel::MenuEntriesAt(const wxPoint& at) const {
  const bool changed = IsCanvasSizeChanged();
  switch (BehaviourOf(m_recCanvas, m_tfCanvas, m_isWave16, m_displayMode)) {
    case CanvasBehaviour::kRecording: return RecMenuEntries(changed);
    case CanvasBehaviour::kOverview: return MemoListMenuEntries(changed, ShapeAt(at) != nullptr);
    case CanvasBehaviour::kWave: return WaveMenuEntries(changed);
    case CanvasBehaviour::kNone: return {};
    default: break;
  }
  // Only the spectrum and the time-frequency image get this far; the two share the main menu.
  MainMenuSituation situation;
  situation.sizeChanged = changed;
  situation.displayMode = m_displayMode;
  situation.resultView = m_resultView;
  situation.shapeIndex = ShapeIndexAt(at);
  situation.hasShapes = !m_shapes.empty();
  return kivrel::MainMenuEntries(situation);
}

void myCanvasPanel::ShowMenu(const std::vector<PopupEntry>& entries, const wxPoint& at) {
  // Kept before the early return, so the entries can be read even when m_recordMenusOnly stops the
  // menu from opening.
  m_lastMenu = entries;
  if (entries.empty() || m_recordMenusOnly) return;
  wxMenu menu;
  for (const PopupEntry& entry : entries) {
    if (entry.id == kPopupSeparator)
      menu.AppendSeparator();
    else
      menu.Append(entry.id, wxString::FromUTF8(entry.label), "");
  }
  // What the window would refuse now is greyed, as in its own menus.
  if (m_memoListener)
    for (const PopupEntry& entry : entries)
      if (entry.id != kPopupSeparator)
        if (const std::optional<WindowCommand> command = PopupCommand(entry.id))
          menu.Enable(entry.id, m_memoListener->CommandEnabled(*command));
  // PopupMenu returns only after the menu has closed, so a menu on the stack lives long enough.
  PopupMenu(&menu, at);
}

void myCanvasPanel::ShowMainMenu(const wxPoint& at) {
  m_popupPos = at;
  if (IsCanvasSizeChanged()) Log(kSizeChangedMessage);
  ShowMenu(MenuEntriesAt(at), at);
}

void myCanvasPanel::ShowMemoListMenu(const wxPoint& at) {
  // The position is recorded only over a memo; the wave and recording menus record none at all.
  if (ShapeAt(at)) m_popupPos = at;
  if (IsCanvasSizeChanged()) Log(kSizeChangedMessage);
  ShowMenu(MenuEntriesAt(at), at);
}

void myCanvasPanel::ShowWaveMenu(const wxPoint& at) { ShowMenu(MenuEntriesAt(at), at); }

void myCanvasPanel::ShowRecMenu(const wxPoint& at) {
  if (IsCanvasSizeChanged()) Log(kSizeChangedMessage);
  ShowMenu(MenuEntriesAt(at), at);
}

// ---- popup commands ----


DragShape* myCanvasPanel::TakePopupShape(bool* used) {
  // One right click serves one command, so the position is cleared as it is taken. A null result
  // with `used` true means that no position was waiting; with `used` false, that no memo stands
  // there, which is logged.
  const wxPoint at = m_popupPos;
  *used = at == wxPoint(-1, -1);
  if (*used) return nullptr;
  m_popupPos = wxPoint(-1, -1);
  DragShape* shape = ShapeAt(at);
  if (!shape) Log("メモが見つかりませんでした。");
  return shape;
}

void myCanvasPanel::OnPopupCommand(wxCommandEvent& event) {
  if (event.GetId() < 0 || event.GetId() > 32) {
    event.Skip();
    return;
  }
  RunPopupCommand(event.GetId());
}

void myCanvasPanel::RunPopupCommand(int id) {
  IProcMemoListener* l = m_memoListener;
  // Past this point the listener is known to exist, and AddMemoAtPopup and DeleteMemoAtPopup rely
  // on that.
  if (!l) {
    if (id == kPopupAddMemo || id == kPopupEditMemo) {
      Log("internal error.");
      Log("Do not save memo, please restart Kivrel.");
    } else {
      Log("メモが見つかりませんでした。");
    }
    return;
  }
  switch (id) {
    case kPopupAddMemo: AddMemoAtPopup(); return;
    case kPopupDeleteMemo: DeleteMemoAtPopup(); return;
    default: break;
  }
  const std::optional<WindowCommand> command = PopupCommand(id);
  if (!command) return;
  CanvasRequest request{*command};
  if (PopupNeedsShape(id)) {
    bool used = false;
    DragShape* shape = TakePopupShape(&used);
    if (!shape) return;
    // The request carries numbers, not the shape, so the window may rebuild the canvas's shapes
    // while it runs the command.
    request.memoNo = shape->m_groupId;
    request.itemNo = shape->m_itemIndex;
    // This relies on the three priority ids following one another as high, medium, low, which
    // gives the 0, 1 and 2 that PriorityColour expects.
    if (*command == WindowCommand::kSetPriority) request.priority = id - kPopupPriorityHigh;
  }
  l->RunCommand(request);
}

void myCanvasPanel::AddMemoAtPopup() {
  const wxPoint at = m_popupPos;
  if (at == wxPoint(-1, -1)) return;
  // Cleared before the question, so a cancelled input uses the position up as well.
  m_popupPos = wxPoint(-1, -1);
  std::optional<std::string> text;
  if (m_prompter) text = m_prompter->AskText(kAskMemo, kAskMemo, "");
  // A missing prompter, a cancelled question and an empty text all end here without a request.
  if (!text || text->empty()) {
    Log("メモの追加を中断します。");
    return;
  }
  CanvasRequest request{WindowCommand::kAddMemo};
  request.x = at.x;
  request.y = at.y;
  request.text = *text;
  m_memoListener->RunCommand(request);
}

void myCanvasPanel::DeleteMemoAtPopup() {
  bool used = false;
  DragShape* shape = TakePopupShape(&used);
  if (!shape || !m_prompter) return;
  // Copied before the question is asked, so that nothing afterwards depends on the shape still
  // existing.
  const int memoNo = shape->m_groupId, itemNo = shape->m_itemIndex;
  // Item 0 stands for the whole memo, so the question then speaks of everything shown; any other
  // number asks about this one item.
  const char* question = itemNo == 0 ? "画面に表示されている全てのメモを削除  " : "このメモを削除";
  if (m_prompter->AskYesNo("confirm", question, false) == PromptAnswer::kYes) {
    CanvasRequest request{WindowCommand::kDeleteMemo};
    request.memoNo = memoNo;
    request.itemNo = itemNo;
    m_memoListener->RunCommand(request);
  }
}

}  // namespace kivrel
