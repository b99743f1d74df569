// A memo on a canvas: its text in the priority colour on a dark translucent
// box, or a picture, at a pixel position; and the image that follows the
// pointer while a shape is dragged.
#pragma once

#include <wx/bitmap.h>
#include <wx/dragimag.h>
#include <wx/generic/dragimgg.h>
#include <wx/object.h>

#include <cstdint>
#include <string>
#include <string_view>

class wxDC;
class wxImage;

namespace kivrel {

class myCanvasPanel;

// Longest text shown: a longer one is cut to this many characters.
inline constexpr size_t kShapeTextLimit = 101;
// The text is rendered into a work area of this size; a text that does not
// fit gets no picture (never drawn, never hit).
// A memo's text is wrapped at this width and cut with an ellipsis after this
// many lines, so that it fits the smallest picture.
inline constexpr int kShapeTextWidth = 560, kShapeTextLines = 3;

struct ShapeRgb {
  unsigned char r, g, b;
};
// 0 high red, 1 middle yellow, anything else (low) blue.
ShapeRgb PriorityColour(int priority);

class DragShape : public wxObject {
 public:
  DragShape(const std::string& text, int priority);  // UTF-8
  DragShape(const wxBitmap& bitmap, int priority);
  ~DragShape() override;

  void SetText(const std::string& text) { m_text = text; }
  bool Contains(const wxPoint& point) const;
  void DrawShape(wxDC& dc, bool highlight) const;
  wxRect Rect() const;
  bool IsImage() const { return m_isImage; }

  // Fields, in the documented order.
  wxPoint m_position{0, 0};
  wxBitmap m_picture;
  int m_dragKind = 1;
  bool m_visible = true;
  int m_groupId = 0;
  int m_itemIndex = 0;
  std::string m_text;
  std::string m_memoText;
  std::string m_scriptPiece;
  int m_priority = 0;

 private:
  bool m_isImage = false;
};

// The width and height in a PNG file's header (the IHDR chunk right after the
// signature), read without decoding anything; false when the bytes do not
// begin as a PNG file does.
bool PngHeaderSize(std::string_view bytes, uint32_t* width, uint32_t* height);

enum class PictureLoad { kOk, kUnreadable, kBadSize };
// The picture of an image memo. Only a regular file is read (a FIFO by that
// name would block), and its size is taken from the PNG header and checked
// with `acceptable` before it is decoded: a file of a few hundred kilobytes can
// announce a picture of gigabytes. The decoded picture is checked again.
PictureLoad LoadMemoPicture(const std::string& path, bool (*acceptable)(int width, int height), wxImage* image);

// Follows the pointer during a shape drag. Its backing is filled from the
// canvas's picture as it was at the press plus the other shapes, not read
// from the screen (the dragged shape is already hidden there).
class MyDragImage : public wxGenericDragImage {
 public:
  MyDragImage(myCanvasPanel* canvas, const wxBitmap& image, const wxCursor& cursor)
      : wxGenericDragImage(image, cursor), m_ownerCanvas(canvas) {}

  bool UpdateBackingFromWindow(wxDC& windowDC, wxMemoryDC& destDC, const wxRect& sourceRect,
                               const wxRect& destRect) const override;

  myCanvasPanel* m_ownerCanvas;
};

}  // namespace kivrel
