// The panel on which a picture of the sound is shown: it owns the off-screen
// picture, paints it, and turns right clicks into popup commands for the main
// window.
#pragma once

#include <wx/panel.h>

#include <vector>

#include "canvas/canvas_picture.h"

class wxMenu;

namespace kivrel {

class IProcMemoListener;

// Popup command ids of the canvas menus.
enum CanvasPopupId : int {
  kPopupRedraw = 18,
  kPopupShowStandard = 22,
  kPopupShowRestored = 23,
  kPopupTimeFrequency = 26,
  kPopupPitch = 31,
};

// One entry of a popup menu: an id and its label, or a separator (id -1).
struct PopupEntry {
  int id;
  const char* label;  // UTF-8
};

class myCanvasPanel : public wxPanel, public CanvasPicture {
 public:
  myCanvasPanel(wxWindow* parent, IProcMemoListener* listener);
  ~myCanvasPanel() override;

  // Forgets every data reference and overlay, and starts a blank picture.
  void ClearCanvas();
  // Copies the picture as background for dragging memo shapes.
  void SnapshotCanvas();

  // The entries of the menu a right click opens on this canvas.
  std::vector<PopupEntry> MainMenuEntries() const;

  wxWindow* m_frame = nullptr;
  int m_dragState = 0;
  wxPoint m_dragStart, m_dragEnd;
  wxPoint m_popupPos{-1, -1};
  IProcMemoListener* m_memoListener = nullptr;

 protected:
  wxSize TargetSize() const override { return GetClientSize(); }
  void PictureChanged(bool update) override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnMouseEvent(wxMouseEvent& event);
  void OnPopupCommand(wxCommandEvent& event);
  void ShowMainMenu(const wxPoint& at);
};

}  // namespace kivrel
