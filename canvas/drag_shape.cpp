/*
 * Renders memos as bitmaps, paints them and finds them under the pointer, reads picture memos from
 * PNG files, and fills the background behind a dragged memo. The text of a memo is rendered once,
 * in the constructor; painting and hit testing then work from that bitmap and m_position alone, so
 * a memo without a valid bitmap is neither drawn nor hit. The drag background comes from the
 * canvas's m_archbitmap, which therefore has to be taken before a drag begins.
 */
#include "canvas/drag_shape.h"

#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <algorithm>

#include "canvas/canvas_geometry.h"
#include "canvas/my_canvas_panel.h"
#include "platform/file_util.h"

namespace kivrel {

namespace {

wxFont ShapeFont() { return wxFont(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false); }

// The text drawn in red on black, then every pixel classified: the black box
// (red = green = blue) stays as a dark translucent backdrop, so that the text
// reads on a busy picture while the picture still shows through; the text and
// its smoothed edges take the priority colour.
wxBitmap RenderText(const wxString& text, int priority) {
  // A long text or one with line breaks is wrapped, and cut with an ellipsis
  // after a few lines: a memo is always drawn, and so can be clicked.
  wxBitmap work(1, 1, 32);
  // Text can only be measured through a DC with a bitmap selected, hence the 1 x 1 work bitmap.
  wxMemoryDC measuring(work);
  measuring.SetFont(ShapeFont());
  const TextMeasure measure = [&measuring](const std::string& line) {
    const wxSize size = measuring.GetTextExtent(wxString::FromUTF8(line.c_str(), line.size()));
    return std::make_pair(size.x, size.y);
  };
  const std::vector<std::string> lines =
      FitMemoText(std::string(text.utf8_str()), kShapeTextWidth, kShapeTextLines, measure);
  int width = 0, lineHeight = measure("Ag").second;
  for (const std::string& line : lines) width = std::max(width, measure(line).first);
  // The height of "Ag" serves for every line, whatever its letters: at 16 pixels, three lines make
  // a box 48 high.
  const int height = lineHeight * int(lines.size());
  measuring.SelectObject(wxNullBitmap);
  if (width <= 0 || height <= 0) return wxBitmap();
  wxBitmap box(width, height, 24);
  {
    // The block ends this DC before the box is converted: a bitmap must not be read while it is
    // still selected into a memory DC.
    wxMemoryDC dc(box);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetFont(ShapeFont());
    dc.SetTextForeground(wxColour("RED"));
    dc.SetTextBackground(wxColour("BLACK"));
    for (size_t i = 0; i < lines.size(); ++i)
      dc.DrawText(wxString::FromUTF8(lines[i].c_str(), lines[i].size()), 0, int(i) * lineHeight);
  }
  wxImage image = box.ConvertToImage();
  // A 24-bit bitmap gives an image without alpha, and SetAlpha needs the channel to exist.
  image.InitAlpha();
  const ShapeRgb colour = PriorityColour(priority);
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      const unsigned char r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
      // Black (0, 0, 0) passes as backdrop; a smoothed edge such as (90, 0, 0) fails and becomes
      // as opaque as the full red (255, 0, 0).
      if (r == g && g == b) {
        image.SetAlpha(x, y, kMemoBackdropAlpha);
      } else {
        image.SetRGB(x, y, colour.r, colour.g, colour.b);
        image.SetAlpha(x, y, 255);
      }
    }
  }
  return wxBitmap(image, 32);
}

}  // namespace

bool PngHeaderSize(std::string_view bytes, uint32_t* width, uint32_t* height) {
  // Signature (8 bytes), then the first chunk: length 13, type "IHDR", width, height (big-endian).
  static constexpr std::string_view kStart("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // The last byte read below is number 23, so 24 bytes are the minimum. On false the two outputs
  // stay untouched.
  if (bytes.size() < 24 || bytes.substr(0, kStart.size()) != kStart) return false;
  const auto big32 = [&](size_t at) {
    // Each char goes through uint8_t first, since a signed char of 0x80 or more would spread its
    // sign over the higher bits. Bytes 00 00 02 80 give 640.
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
  };
  *width = big32(16);
  *height = big32(20);
  return true;
}

PictureLoad LoadMemoPicture(const std::string& path, bool (*acceptable)(int width, int height), wxImage* image) {
  // Far more than any picture of an acceptable size needs.
  constexpr size_t kLargestFile = 16u << 20;
  std::string bytes;
  {
    std::FILE* f = FopenRegularForReading(path);
    if (!f) return PictureLoad::kUnreadable;
    char buffer[1 << 16];
    size_t got;
    // Reading stops at most one buffer past the 16 MiB limit, enough to tell that the file is too
    // large without holding all of it.
    while (bytes.size() <= kLargestFile && (got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.append(buffer, got);
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before the file is closed.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) return PictureLoad::kUnreadable;
  }
  uint32_t width = 0, height = 0;
  if (!PngHeaderSize(bytes, &width, &height)) return PictureLoad::kUnreadable;
  // The limit tests come first so that neither cast to int can turn negative before `acceptable`
  // sees it.
  if (bytes.size() > kLargestFile || width > 0x7fffffffu || height > 0x7fffffffu ||
      !acceptable(int(width), int(height)))
    return PictureLoad::kBadSize;
  // The stream reads `bytes` in place, so the string has to outlive the decoding.
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  if (!image->LoadFile(stream, wxBITMAP_TYPE_PNG) || !image->IsOk()) return PictureLoad::kUnreadable;
  if (!acceptable(image->GetWidth(), image->GetHeight())) return PictureLoad::kBadSize;
  return PictureLoad::kOk;
}

ShapeRgb PriorityColour(int priority) {
  const Rgb rgb = MemoPriorityRgb(priority);
  return {rgb.r, rgb.g, rgb.b};
}

DragShape::DragShape(const std::string& text, int priority) : m_priority(priority) {
  wxString shown = wxString::FromUTF8(text.c_str(), text.size());
  // Cut by characters of the wxString, not UTF-8 bytes, so that a Japanese character is not split.
  if (shown.length() > 100) shown = shown.Left(kShapeTextLimit);
  m_text = std::string(shown.utf8_str());
  m_picture = RenderText(shown, priority);
}

DragShape::DragShape(const wxBitmap& bitmap, int priority) : m_picture(bitmap), m_priority(priority), m_isImage(true) {}

DragShape::~DragShape() = default;

wxRect DragShape::Rect() const {
  // An empty rectangle contains no point. Visibility plays no part here: a hidden shape is still
  // hit at its position.
  if (!m_picture.IsOk()) return wxRect(m_position, wxSize(0, 0));
  return wxRect(m_position, wxSize(m_picture.GetWidth(), m_picture.GetHeight()));
}

bool DragShape::Contains(const wxPoint& point) const { return Rect().Contains(point); }

void DragShape::DrawShape(wxDC& dc, bool highlight) const {
  if (!m_picture.IsOk()) return;
  wxMemoryDC mem(const_cast<wxBitmap&>(m_picture));
  dc.Blit(m_position.x, m_position.y, m_picture.GetWidth(), m_picture.GetHeight(), &mem, 0, 0, wxCOPY, true);
  if (highlight) {
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(Rect());
  }
}

bool MyDragImage::UpdateBackingFromWindow(wxDC&, wxMemoryDC& destDC, const wxRect&, const wxRect& destRect) const {
  destDC.SetClippingRegion(destRect);
  if (m_ownerCanvas && m_ownerCanvas->m_archbitmap && m_ownerCanvas->m_archbitmap->IsOk()) {
    const wxBitmap& arch = *m_ownerCanvas->m_archbitmap;
    // A step of at least 1 keeps the tiling loops advancing. From x = 0, a picture 300 wide covers
    // 800 pixels with copies at 0, 300 and 600, and the clipping region trims the last.
    const int w = std::max(arch.GetWidth(), 1), h = std::max(arch.GetHeight(), 1);
    for (int y = destRect.y; y < destRect.GetBottom() + 1; y += h)
      for (int x = destRect.x; x < destRect.GetRight() + 1; x += w) destDC.DrawBitmap(arch, x, y, false);
  }
  if (m_ownerCanvas) m_ownerCanvas->PaintShapes(destDC);
  destDC.DestroyClippingRegion();
  return true;
}

}  // namespace kivrel
