// The podcast menu as a learner uses it: a show served on 127.0.0.1 (a
// spoken MP3 made with espeak-ng and lame, a WebVTT transcript) is added,
// an episode prepared and opened, and its memos are on the picture at the
// cue times; what fails or is cancelled is said in the podcast window.
#include <wx/button.h>
#include <wx/listctrl.h>

#include "app/podcast_dialog.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"
#include "memos/memo_positions.h"
#include "platform/child_process.h"
#include "support/loopback_server.h"

namespace kivrel_test {
namespace {

using kivrel::MyFrame;
using kivrel::PodcastDialog;

const char kFeedHead[] =
    "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:podcast=\"https://podcastindex.org/namespace/1.0\">"
    "<channel><title>Morning English</title><link>https://example.invalid/</link>";

class PodcastWindow : public FrameTest {
 protected:
  void SetUp() override {
    // The learner's subscriptions and cached feeds start empty in every test.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* cache = std::getenv("XDG_CACHE_HOME");
    ASSERT_TRUE(config && cache);
    std::remove((std::string(config) + "/kivrel/shows.json").c_str());
    FrameTest::SetUp();
  }

  PodcastDialog* Dialog() const { return const_cast<PodcastDialog*>(frame->PodcastWindow()); }
  template <typename T>
  T* Control(const char* name) const {
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, Dialog()));
  }
  void Press(const char* name) {
    wxButton* button = Control<wxButton>(name);
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
    Pump();
  }
  std::string Cell(long row, int column) const {
    return std::string(Control<wxListCtrl>("episodes")->GetItemText(row, column).utf8_str());
  }
  void AddShow(const std::string& address) {
    prompter->questions.AddText(address);
    Menu(kivrel::kIdPodcastAddShow);
  }
  bool StatusHas(const std::string& text) const { return Dialog()->StatusText().find(text) != std::string::npos; }

  ScratchFolder web{"podcast-web"}, music{"podcast-music"};
};

TEST_F(PodcastWindow, AddPrepareOpenPutsAMemoPerSentenceOnThePictureAtTheCueTimes) {
  const std::string espeak = kivrel::ProgramSearch{}.Find("espeak-ng"), lame = kivrel::ProgramSearch{}.Find("lame");
  ASSERT_FALSE(espeak.empty() || lame.empty()) << "espeak-ng and lame are needed";
  ASSERT_EQ(kivrel::RunChildToEnd({espeak, "-v", "en-us", "-w", web.Path("talk.wav"),
                                   "Good morning. Today we practise. Listen and repeat."}).status, 0);
  ASSERT_EQ(kivrel::RunChildToEnd({lame, "--quiet", web.Path("talk.wav"), web.Path("ep1.mp3")}).status, 0);
  ASSERT_TRUE(WriteFileBytes(web.Path("ep1.vtt"),
                             "WEBVTT\n\n00:00.200 --> 00:01.100\n<v Host>Good morning.\n\n"
                             "00:01.300 --> 00:02.000\nToday we\n\n00:02.000 --> 00:02.600\npractise.\n"));
  ASSERT_TRUE(WriteFileBytes(web.Path("feed.xml"),
                             std::string(kFeedHead) +
                                 "<item><title>Episode 1: Greetings</title><pubDate>Wed, 03 Jan 2024 07:00:00 +0000</pubDate>"
                                 "<itunes:duration>2:05</itunes:duration>"
                                 "<enclosure url=\"ep1.mp3\" type=\"audio/mpeg\" length=\"1000\"/><guid>ep-1</guid>"
                                 "<podcast:transcript url=\"ep1.vtt\" type=\"text/vtt\" language=\"en\"/></item>"
                                 "<item><title>Trailer</title></item></channel></rss>"));
  LoopbackServer server(web.Root());
  ASSERT_TRUE(server.Running());

  // "番組を追加": the show and its episodes in the podcast window.
  AddShow(server.Url("feed.xml"));
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_TRUE(Dialog()->IsShown());
  EXPECT_TRUE(StatusHas("番組「Morning English」を追加しました (エピソード 2 件)")) << Dialog()->StatusText();
  EXPECT_TRUE(Logged(Dialog()->StatusText()));
  ASSERT_EQ(Control<wxListCtrl>("episodes")->GetItemCount(), 2);
  EXPECT_EQ(Cell(0, 0), "Episode 1: Greetings");
  EXPECT_EQ(Cell(0, 1), "2024-01-03");
  EXPECT_EQ(Cell(0, 2), "2:05");
  EXPECT_EQ(Cell(0, 3), "—");
  EXPECT_EQ(Cell(1, 0), "Trailer (音声なし)");

  // "練習の準備": the folder for episodes is asked once, starting from the
  // library's default; the work runs while the window stays usable.
  prompter->folders.push_back(music.Root());
  Press("prepare");
  ASSERT_EQ(prompter->folderDefaults.size(), 1u);
  EXPECT_FALSE(prompter->folderDefaults[0].empty());
  ASSERT_TRUE(PumpUntil([&] { return !Dialog()->Preparing(); }, 120));
  Pump();
  EXPECT_TRUE(StatusHas("の準備ができました: メモ 2 件 (トランスクリプトから作成)")) << Dialog()->StatusText();
  EXPECT_EQ(Cell(0, 3), "済");
  EXPECT_EQ(Cell(0, 4), "2");
  EXPECT_EQ(Cell(0, 5), "0");
  const std::string base = music.Path("Morning English/2024-01-03 Episode 1_ Greetings");
  EXPECT_TRUE(FileExists(base + "-Mp3Url.txt"));

  // "開く": the dialog goes, the window shows the episode with its memos.
  Press("open");
  EXPECT_FALSE(Dialog()->IsShown());
  ASSERT_TRUE(PumpUntil([&] { return frame->SoundReady(); }, 60));
  EXPECT_EQ(frame->EpisodePath(), base + ".wav");
  ASSERT_EQ(frame->Memos().Count(), 2u);
  EXPECT_EQ(frame->Memos().At(0).m_items.at(0).m_content, "Host: Good morning.");
  EXPECT_EQ(frame->Memos().At(1).m_items.at(0).m_content, "Today we practise.");
  // On the whole-episode strip, a marker per memo where its cue starts
  // (lame's decode keeps espeak's 22050 Hz, 16-bit mono, a 44-byte header).
  const long totalSamples = (FileSize(base + ".wav") - 44) / 2;
  ASSERT_GT(totalSamples, 22050);
  kivrel::myCanvasPanel& strip = frame->Canvas(MyFrame::CanvasRole::kEpisodeStrip);
  ASSERT_EQ(strip.m_shapes.size(), 2u);
  const int width = strip.GetClientSize().x;
  const double cueStarts[] = {0.2, 1.3};
  for (size_t i = 0; i < 2; ++i) {
    const kivrel::Memo& memo = frame->Memos().At(i);
    EXPECT_EQ(memo.m_param.m_startPos + memo.m_param.m_spanOffset, int(22050 * cueStarts[i])) << i;
    const int expectedX = kivrel::PixelFromRatio(width, float(22050 * cueStarts[i] / double(totalSamples)));
    EXPECT_NEAR(strip.m_shapes[i]->m_position.x, expectedX, 1) << i;
  }

  // Back in the list: the episode is ready with its memos; preparing again
  // keeps the memo file and asks no question.
  Menu(kivrel::kIdPodcastShows);
  EXPECT_TRUE(Dialog()->IsShown());
  const std::string memoFile = ReadFileBytes(base + ".wmo");
  Press("prepare");
  ASSERT_TRUE(PumpUntil([&] { return !Dialog()->Preparing(); }, 60));
  Pump();
  EXPECT_TRUE(StatusHas("メモファイルはそのままです")) << Dialog()->StatusText();
  EXPECT_EQ(ReadFileBytes(base + ".wmo"), memoFile);
  EXPECT_EQ(prompter->folderDefaults.size(), 1u);
  EXPECT_EQ(prompter->questions.Unexpected(), 0);
}

TEST_F(PodcastWindow, FailuresAndCancelsAreSaidInThePodcastWindow) {
  ASSERT_TRUE(WriteFileBytes(web.Path("page.html"), "<html><body>No feed here</body></html>"));
  ASSERT_TRUE(WriteFileBytes(web.Path("feed.xml"),
                             std::string(kFeedHead) +
                                 "<item><title>Long one</title><enclosure url=\"/slow/long.mp3\" type=\"audio/mpeg\"/>"
                                 "<guid>long</guid></item></channel></rss>"));
  LoopbackServer server(web.Root());
  ASSERT_TRUE(server.Running());

  // A web page is no feed: said in the window and logged; nothing is added.
  AddShow(server.Url("page.html"));
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_TRUE(StatusHas("番組を追加できませんでした")) << Dialog()->StatusText();
  EXPECT_TRUE(Logged(Dialog()->StatusText()));
  EXPECT_EQ(Control<wxListBox>("shows")->GetCount(), 0u);

  // A download cancelled from the window: said, nothing under the episode's
  // name; the folder question comes once only, and a cancelled folder
  // question starts nothing.
  AddShow(server.Url("feed.xml"));
  ASSERT_EQ(Control<wxListBox>("shows")->GetCount(), 1u);
  prompter->folders.push_back(std::nullopt);
  Press("prepare");
  EXPECT_FALSE(Dialog()->Preparing());
  prompter->folders.push_back(music.Root());
  for (int round = 0; round < 2; ++round) {
    Press("prepare");
    ASSERT_TRUE(Dialog()->Preparing());
    ASSERT_TRUE(PumpUntil([&] { return Control<wxButton>("cancel")->IsEnabled(); }, 10));
    Press("cancel");
    ASSERT_TRUE(PumpUntil([&] { return !Dialog()->Preparing(); }, 30));
    Pump();
    EXPECT_TRUE(StatusHas("「Long one」の準備を中止しました")) << Dialog()->StatusText();
  }
  EXPECT_EQ(prompter->folderDefaults.size(), 2u);
  EXPECT_FALSE(FileExists(music.Path("Morning English/Long one.wav")));
  EXPECT_FALSE(FileExists(music.Path("Morning English/Long one.mp3")));

  // Closing the window while a preparation runs cancels it and waits.
  Press("prepare");
  ASSERT_TRUE(Dialog()->Preparing());
}

}  // namespace
}  // namespace kivrel_test
