// Memo shapes as the learner sees them: pictures and their fallback texts,
// text limits and colours, the picture behind a dragged shape, and a shown
// memo laid out again after the frequency range or the window size changed.
#include <sys/stat.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "analysis/wav_para.h"
#include "canvas/drag_shape.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"
#include "memos/memo_list.h"
#include "memos/memo_positions.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

class MemoShapes : public FrameTest {
 protected:
  void OpenTone(const std::string& name) {
    dir = TempPath(name);
    ::mkdir(dir.c_str(), 0755);
    std::remove((dir + "/talk.wmo").c_str());
    WriteTone(dir + "/talk.wav", 441000, 44100);
    Open(dir + "/talk.wav");
    ASSERT_TRUE(frame->SoundReady());
  }
  void WritePng(const std::string& name, int w, int h) {
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), 200, 100, 50);
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8((dir + "/talk-" + name).c_str()), wxBITMAP_TYPE_PNG));
  }
  // The frequency range of the block in force replaced, as a learner edits it.
  void SetFreqRange(int low, int high) {
    std::string block = frame->m_text;
    const size_t at = block.find("[FreqrRnage]=");
    ASSERT_NE(at, std::string::npos);
    block.replace(at, block.find(' ', at) - at,
                  "[FreqrRnage]=[" + std::to_string(low) + "," + std::to_string(high) + "]");
    frame->m_text = block;
    frame->ValidateParameters();
    ASSERT_EQ(frame->m_wavePara->m_freqHigh, high);
  }
  const DragShape* ShapeOfItem(int item) const {
    for (const auto& s : frame->m_canvasPanel->m_shapes)
      if (s->m_itemIndex == item) return s.get();
    return nullptr;
  }
  std::string dir;
};

int PictureWidth(const std::string& text) { return DragShape(text, 0).m_picture.GetWidth(); }

TEST_F(MemoShapes, PictureItemsShowThePictureOrTheirFallbackText) {
  OpenTone("shapes-picture");
  WritePng("ok.png", 60, 40);
  WritePng("wide.png", 201, 50);
  WritePng("flat.png", 50, 19);
  std::ofstream(dir + "/talk-broken.png", std::ios::binary) << "\x89PNG\r\n\x1a\n not a picture";
  // A header announcing 25,000 x 25,000 pixels: refused by its header, before
  // any decoding (a decoder would first fail on the missing data).
  std::ofstream(dir + "/talk-huge.png", std::ios::binary)
      << std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x61\xa8\0\0\x61\xa8\x01\0\0\0\0\x12\x34\x56\x78", 33);
  // A FIFO named like a picture is not opened: reading it would wait for ever.
  std::remove((dir + "/talk-fifo.png").c_str());
  ASSERT_EQ(::mkfifo((dir + "/talk-fifo.png").c_str(), 0644), 0);
  frame->m_canvasPanel->m_displayMode = kDisplayTimeFrequency;
  frame->CreateMemo("pictures", 30, 300);
  const std::vector<std::string> items = {"[ImageMemo]=ok.png",      "[ImageMemo]=wide.png",       "[ImageMemo]=flat.png",
                                          "[ImageMemo]=broken.png",  "[ImageMemo]=missing.png  ", "[ImageMemo]=huge.png",
                                          "[ImageMemo]=fifo.png"};
  for (size_t i = 0; i < items.size(); ++i) frame->AddMemoItem(items[i], 40 + 60 * int(i), 100);
  ASSERT_EQ(frame->m_canvasPanel->m_shapes.size(), 8u);

  const std::string notGood = "image size not good. will you edit this ?";
  const std::string notFound = "image file not found. will you edit this ?";
  struct Case {
    int item;
    bool image;
    int width;
  } cases[] = {{1, true, 60}, {2, false, PictureWidth(notGood)}, {3, false, PictureWidth(notGood)},
               {4, false, PictureWidth(notFound)}, {5, false, PictureWidth(notFound)},
               {6, false, PictureWidth(notGood)}, {7, false, PictureWidth(notFound)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(items[size_t(c.item - 1)]);
    const DragShape* shape = ShapeOfItem(c.item);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->IsImage(), c.image);
    EXPECT_EQ(shape->m_picture.GetWidth(), c.width);
    // The shape carries its memo text, whatever it shows.
    EXPECT_EQ(shape->m_text, items[size_t(c.item - 1)]);
    EXPECT_EQ(shape->m_memoText, items[size_t(c.item - 1)]);
  }
  EXPECT_EQ(ShapeOfItem(1)->m_picture.GetHeight(), 40);
  EXPECT_EQ(ShapeOfItem(1)->m_position, wxPoint(40, 100));

  // Shown again through the memo: the same pictures, by their stored places.
  frame->ShowMemo(0);
  ASSERT_EQ(frame->m_currentMemo, 0);
  ASSERT_NE(ShapeOfItem(1), nullptr);
  EXPECT_TRUE(ShapeOfItem(1)->IsImage());
  ASSERT_NE(ShapeOfItem(5), nullptr);
  EXPECT_FALSE(ShapeOfItem(5)->IsImage());
  // Pictures are only read: nothing was written beside the sound.
  struct stat st;
  EXPECT_NE(::stat((dir + "/talk-missing.png").c_str(), &st), 0);
}

// The text rendering needs the toolkit but no window.
TEST(ShapeText, LimitColoursAndTheTranslucentBackdrop) {
  const std::string long150(150, 'a');
  EXPECT_EQ(DragShape(long150, 0).m_text, std::string(101, 'a'));
  EXPECT_EQ(DragShape(std::string(100, 'a'), 0).m_text, std::string(100, 'a'));

  const unsigned char expected[3][3] = {{255, 0, 0}, {255, 255, 0}, {0, 127, 255}};
  for (int priority : {0, 1, 2, 5}) {
    SCOPED_TRACE(priority);
    const DragShape shape("Wg", priority);
    ASSERT_TRUE(shape.m_picture.IsOk());
    const wxImage image = shape.m_picture.ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    int text = 0, box = 0;
    const unsigned char* want = expected[std::min(priority, 2)];
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 0; x < image.GetWidth(); ++x) {
        if (image.GetAlpha(x, y) == 255) {
          ++text;
          EXPECT_EQ(image.GetRed(x, y), want[0]);
          EXPECT_EQ(image.GetGreen(x, y), want[1]);
          EXPECT_EQ(image.GetBlue(x, y), want[2]);
        } else {
          ++box;
          EXPECT_EQ(image.GetAlpha(x, y), 204);  // dark, but the picture still shows through
        }
      }
    EXPECT_GT(text, 5);
    EXPECT_GT(box, text);
  }

  // Wider than the memo width: wrapped onto lines of that width, and hit.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "漢";
  const DragShape tooWide(wide, 0);
  ASSERT_TRUE(tooWide.m_picture.IsOk());
  EXPECT_LE(tooWide.m_picture.GetWidth(), kShapeTextWidth);
  EXPECT_GE(tooWide.m_picture.GetHeight(), 2 * DragShape("漢", 0).m_picture.GetHeight());
  EXPECT_TRUE(tooWide.Contains(wxPoint(0, 0)));
}

TEST_F(MemoShapes, DragBackingShowsThePressPictureAndTheOtherShapes) {
  OpenTone("shapes-backing");
  myCanvasPanel* canvas = frame->m_canvasPanel;
  // The picture as it was at the press: a 7 × 5 tile repeated over the area.
  wxImage tile(7, 5);
  tile.SetRGB(wxRect(0, 0, 7, 5), 0, 0, 200);
  tile.SetRGB(0, 0, 250, 250, 0);
  canvas->m_archbitmap = std::make_unique<wxBitmap>(tile);
  canvas->DeleteAllShapes();
  DragShape* dragged = canvas->AddShape(std::make_unique<DragShape>("DRAGGED", 0));
  DragShape* other = canvas->AddShape(std::make_unique<DragShape>("other", 1));
  dragged->m_position = wxPoint(3, 3);
  other->m_position = wxPoint(80, 20);
  canvas->m_pressedShape = dragged;
  canvas->m_hoverShape = other;

  MyDragImage image(canvas, dragged->m_picture, wxCursor(wxCURSOR_HAND));
  wxBitmap backing(160, 60, 24);
  {
    wxMemoryDC dest(backing);
    dest.SetBackground(*wxWHITE_BRUSH);
    dest.Clear();
    ASSERT_TRUE(image.UpdateBackingFromWindow(dest, dest, wxRect(0, 0, 160, 60), wxRect(0, 0, 160, 60)));
  }
  canvas->m_pressedShape = nullptr;
  canvas->m_hoverShape = nullptr;
  const wxImage got = backing.ConvertToImage();
  // Tiles from the top-left corner; where the dragged shape was, only tiles.
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 70; ++x) {
      const bool corner = x % 7 == 0 && y % 5 == 0;
      ASSERT_EQ(got.GetRed(x, y), corner ? 250 : 0) << x << "," << y;
      ASSERT_EQ(got.GetBlue(x, y), corner ? 0 : 200) << x << "," << y;
    }
  // The other shape in its colour, framed in white as the one under the pointer.
  const wxRect r = other->Rect();
  // (The toolkit smooths the 1-pixel frame, so "white" is nearly white.)
  EXPECT_GT(got.GetRed(r.x, r.y), 200);
  EXPECT_GT(got.GetGreen(r.x, r.y), 200);
  EXPECT_GT(got.GetBlue(r.x, r.y), 200);
  int yellow = 0;
  for (int y = r.y + 1; y < r.GetBottom(); ++y)
    for (int x = r.x + 1; x < r.GetRight(); ++x)
      if (got.GetRed(x, y) == 255 && got.GetGreen(x, y) == 255 && got.GetBlue(x, y) == 0) ++yellow;
  EXPECT_GT(yellow, 5);
}

TEST_F(MemoShapes, ShownMemoFollowsTheFrequencyRangeAndTheCanvasSize) {
  OpenTone("shapes-range");
  myCanvasPanel* canvas = frame->m_canvasPanel;
  canvas->m_displayMode = kDisplayTimeFrequency;
  const wxSize size = canvas->GetClientSize();
  // Title low in the picture (about 1 kHz), an item high up (about 7 kHz).
  frame->CreateMemo("low title", 100, size.y * 7 / 8);
  frame->AddMemoItem("high item", 300, size.y / 8);
  ASSERT_EQ(canvas->m_shapes.size(), 2u);
  const Memo& memo = frame->m_memos.At(0);
  const float titleFreq = memo.m_items[0].m_freq, itemFreq = memo.m_items[1].m_freq;
  ASSERT_LT(titleFreq, 2000);
  ASSERT_GT(itemFreq, 6000);

  // The range lowered below the item: the redraw drops it and moves the title
  // to the height of its frequency in the new range.
  SetFreqRange(0, 4000);
  canvas->m_displayMode = kDisplayTimeFrequency;
  frame->RedrawMemoShapes();
  ASSERT_EQ(canvas->m_shapes.size(), 1u);
  EXPECT_EQ(canvas->m_shapes[0]->m_itemIndex, 0);
  EXPECT_NEAR(canvas->m_shapes[0]->m_position.y, size.y * ((4000 - titleFreq) / 4000), 1.0);

  // Kept with the memo and shown again: only the centred title.
  frame->UpdateMemoParameters(0);
  frame->ShowMemo(0);
  EXPECT_EQ(frame->m_wavePara->m_freqHigh, 4000);
  ASSERT_EQ(canvas->m_shapes.size(), 1u);
  const DragShape& title = *canvas->m_shapes[0];
  EXPECT_EQ(title.m_position, wxPoint(size.x / 2 - title.m_picture.GetWidth() / 2,
                                      size.y * 3 / 4 - title.m_picture.GetHeight() / 2));

  // A larger window and a redraw: title and markers back at their fractions.
  canvas->m_displayMode = kDisplayTimeFrequency;
  frame->RedrawMemoShapes();
  frame->SetSize(frame->GetSize() + wxSize(200, 120));
  Pump(10);
  const wxSize larger = canvas->GetClientSize();
  ASSERT_NE(larger, size);
  frame->Redraw();
  const CArchMemo& t = frame->m_memos.At(0).m_items[0];
  EXPECT_EQ(canvas->m_shapes[0]->m_position, wxPoint(PixelFromRatio(larger.x, t.m_xRatio), PixelFromRatio(larger.y, t.m_yRatio)));
  const wxSize strip = frame->m_canvasPanelSub->GetClientSize();
  const CArchMemo& marker = frame->m_memos.At(0).m_marker;
  EXPECT_EQ(frame->m_canvasPanelSub->m_shapes[0]->m_position,
            wxPoint(PixelFromRatio(strip.x, marker.m_xRatio), PixelFromRatio(strip.y, marker.m_yRatio)));
}

}  // namespace
