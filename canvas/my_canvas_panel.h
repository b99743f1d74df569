// The panel on which a picture of the sound is shown: it owns the off-screen
// picture and the memo shapes laid over it, paints both, and turns mouse
// actions into play ranges, shape drags and popup commands for the main window.
#pragma once

#include <wx/panel.h>

#include <memory>
#include <vector>

#include "canvas/canvas_interaction.h"
#include "canvas/canvas_picture.h"
#include "canvas/drag_shape.h"

class wxMenu;

namespace kivrel {

class IProcMemoListener;
class Prompter;

class myCanvasPanel : public wxPanel, public CanvasPicture {
 public:
  myCanvasPanel(wxWindow* parent, IProcMemoListener* listener);
  ~myCanvasPanel() override;

  // Forgets every data reference and overlay, and starts a blank picture.
  void ClearCanvas();
  // Copies the picture as background for dragging memo shapes.
  void SnapshotCanvas();

  // The entries of the menu a right click at `at` opens on this canvas (as
  // if the click were there; nothing is recorded).
  std::vector<PopupEntry> MenuEntriesAt(const wxPoint& at) const;
  // The main menu's entries for a click on no shape.
  std::vector<PopupEntry> MainMenuEntries() const { return MenuEntriesAt(wxPoint(-1, -1)); }

  // Shapes: the canvas owns them; AddShape hands one over.
  DragShape* AddShape(std::unique_ptr<DragShape> shape);
  void PaintShapes(wxDC& dc);
  DragShape* ShapeAt(const wxPoint& point) const;
  int ShapeIndexAt(const wxPoint& point) const;
  void DeleteAllShapes();
  // Removes (and deletes) one shape; false when it is not on this canvas.
  bool DeleteShape(DragShape* shape);
  // Replaces a shape in place, keeping its position in the list.
  void ReplaceShape(size_t index, std::unique_ptr<DragShape> shape);
  // Moves the shape at `from` so that it ends up at `to`.
  void MoveShape(size_t from, size_t to);

  // A take's melody aligned on the model's, drawn over the time-frequency
  // picture: positions across the picture (0 .. 1), semitones about each
  // speaker's median (NaN where unvoiced), and where the two part (0 .. 1).
  struct MelodyOverlay {
    std::vector<double> position, model, take;
    std::vector<std::pair<double, double>> parted;
    bool empty() const { return position.empty(); }
  };
  void SetMelodyOverlay(MelodyOverlay overlay);
  const MelodyOverlay& Melody() const { return m_melody; }
  void PaintMelody(wxDC& dc);

  // Questions of the add and delete commands; the window's prompter by default.
  void SetPrompter(Prompter* prompter) { m_prompter = prompter; }

  // Handlers, reachable for tests that drive the canvas without a pointer.
  void OnMouseEvent(wxMouseEvent& event);
  void RunPopupCommand(int id);

  wxWindow* m_frame = nullptr;
  MelodyOverlay m_melody;
  int m_dragState = 0;
  wxPoint m_dragStart, m_dragEnd;
  wxPoint m_popupPos{-1, -1};
  IProcMemoListener* m_memoListener = nullptr;
  std::vector<std::unique_ptr<DragShape>> m_shapes;
  DragShape* m_pressedShape = nullptr;
  DragShape* m_hoverShape = nullptr;
  std::unique_ptr<MyDragImage> m_shapeDragImage;
  // The last popup menu shown (entries as built), for tests and diagnostics.
  std::vector<PopupEntry> m_lastMenu;
  // Tests set this to see the menu without the toolkit's modal popup.
  bool m_recordMenusOnly = false;

 protected:
  wxSize TargetSize() const override { return GetClientSize(); }
  void PictureChanged(bool update) override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnPopupCommand(wxCommandEvent& event);
  bool SizeCheck(bool logIt);
  void ShowMenu(const std::vector<PopupEntry>& entries, const wxPoint& at);
  void ShowMainMenu(const wxPoint& at);
  void ShowMemoListMenu(const wxPoint& at);
  void ShowWaveMenu(const wxPoint& at);
  void ShowRecMenu(const wxPoint& at);
  void RangeMouse(wxMouseEvent& event);
  void ShapeMouse(wxMouseEvent& event);
  // The shape under the popup position, consuming it; null (after the log
  // line when something was there to look for) when none.
  DragShape* TakePopupShape(bool* used);
  void AddMemoAtPopup();
  void DeleteMemoAtPopup();

  Prompter* m_prompter = nullptr;
};

}  // namespace kivrel
