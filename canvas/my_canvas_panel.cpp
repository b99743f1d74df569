#include "canvas/my_canvas_panel.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

#include "canvas/memo_listener.h"

namespace kivrel {

namespace {

const char kSizeChangedMessage[] = "画面サイズが変更されています。再描画を行ってください。";
constexpr int kSeparator = -1;

}  // namespace

myCanvasPanel::myCanvasPanel(wxWindow* parent, IProcMemoListener* listener)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel"), m_memoListener(listener) {
  m_frame = wxGetTopLevelParent(parent);
  SetCursor(wxCursor(wxCURSOR_ARROW));
  // Painting only copies the picture; letting the toolkit erase first would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &myCanvasPanel::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &myCanvasPanel::OnMouseEvent, this);
  Bind(wxEVT_LEFT_UP, &myCanvasPanel::OnMouseEvent, this);
  Bind(wxEVT_MOTION, &myCanvasPanel::OnMouseEvent, this);
  Bind(wxEVT_RIGHT_DOWN, &myCanvasPanel::OnMouseEvent, this);
  Bind(wxEVT_MENU, &myCanvasPanel::OnPopupCommand, this, 0, 32);
}

myCanvasPanel::~myCanvasPanel() = default;

void myCanvasPanel::PictureChanged(bool update) {
  Refresh(false);
  if (update) Update();
}

void myCanvasPanel::ClearCanvas() {
  ForgetData();
  m_dragState = 0;
  m_dragStart = wxPoint();
  m_popupPos = wxPoint(-1, -1);
  SetCursor(wxCursor(wxCURSOR_ARROW));
  InitCanvas();
  Refresh();
  Update();
}

void myCanvasPanel::SnapshotCanvas() {
  m_archbitmap.reset();
  if (m_camvasBitmap) {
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
  if (client.x > m_camvasBitmap->GetWidth())
    dc.DrawRectangle(m_camvasBitmap->GetWidth(), 0, client.x - m_camvasBitmap->GetWidth(), client.y);
  if (client.y > m_camvasBitmap->GetHeight())
    dc.DrawRectangle(0, m_camvasBitmap->GetHeight(), client.x, client.y - m_camvasBitmap->GetHeight());
  dc.DrawBitmap(*m_camvasBitmap, 0, 0, true);
}

std::vector<PopupEntry> myCanvasPanel::MainMenuEntries() const {
  if (IsCanvasSizeChanged()) return {{kPopupRedraw, "&再描画"}};
  if (m_displayMode == kDisplaySpectrum) return {{kPopupTimeFrequency, "&時間-周波数表示"}};
  std::vector<PopupEntry> entries;
  if (m_resultView == kViewRestored)
    entries.push_back({kPopupShowStandard, "&標準（ハミング窓の使用）の結果を表示する"});
  else if (m_resultView == kViewStandard)
    entries.push_back({kPopupShowRestored, "&回復処理（広帯域位相を使用）の結果を表示する"});
  if (!entries.empty()) entries.push_back({kSeparator, nullptr});
  entries.push_back({kPopupPitch, "&ピッチ（音高）抽出"});
  return entries;
}

void myCanvasPanel::ShowMainMenu(const wxPoint& at) {
  m_popupPos = at;
  wxMenu menu;
  for (const PopupEntry& entry : MainMenuEntries()) {
    if (entry.id == kSeparator)
      menu.AppendSeparator();
    else
      menu.Append(entry.id, wxString::FromUTF8(entry.label), "");
  }
  PopupMenu(&menu, at);
}

void myCanvasPanel::OnMouseEvent(wxMouseEvent& event) {
  if (!m_hasData) return;
  // Only the time-frequency canvas has its menu yet; left-button actions
  // (range selection, memo shapes) belong to later work.
  if (!event.RightDown() || m_recCanvas || !m_tfCanvas) return;
  if (m_displayMode != kDisplaySpectrum && m_displayMode != kDisplayTimeFrequency) return;
  if (IsCanvasSizeChanged()) wxLogMessage(wxString::FromUTF8(kSizeChangedMessage));
  ShowMainMenu(event.GetPosition());
}

void myCanvasPanel::OnPopupCommand(wxCommandEvent& event) {
  if (!m_memoListener) return;
  switch (event.GetId()) {
    case kPopupRedraw: m_memoListener->Redraw(); break;
    case kPopupShowStandard: m_memoListener->ShowStandardResult(); break;
    case kPopupShowRestored: m_memoListener->ShowRestoredResult(); break;
    case kPopupTimeFrequency: m_memoListener->ShowTimeFrequency(); break;
    case kPopupPitch: m_memoListener->ShowPitch(); break;
    default: event.Skip(); break;
  }
}

}  // namespace kivrel
