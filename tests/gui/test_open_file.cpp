// Opening files: the command line, the open dialog, the kinds decided by the
// file name, and sounds the window must refuse without losing its footing.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"
#include "memo_fixture.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

using OpenFile = FrameTest;

TEST_F(OpenFile, SampleFromTheCommandLineIsAnalysedAndShown) {
  frame->StartWithFile(wxString::FromUTF8(SamplePath().c_str()));
  Pump();
  EXPECT_EQ(Log(), (std::vector<std::string>{"command line param = " + SamplePath(), "wav file, exist",
                                             SamplePath() + " を読み込みます。", "メモ を読めません。",
                                             "パラメータを表示します。", "not exist, url file for script"}));
  const CWavPara& wave = *frame->SoundAnalysis();
  const CWorkMemory& work = *frame->SoundWork();
  ASSERT_TRUE(frame->SoundReady());
  EXPECT_EQ(work.m_ssftSize, 4096);
  EXPECT_EQ(work.m_interval, 512);
  EXPECT_EQ(work.m_frameCount, (wave.m_executionSize - 4096 - 1) / 512);
  EXPECT_EQ(wave.m_freqHigh, 8000);
  EXPECT_EQ(wave.m_dbLow, -160);
  EXPECT_FLOAT_EQ(wave.m_noiseParameter, 0.0005f);
  EXPECT_EQ(frame->ParameterText(), WriteParameterBlock(wave, work, kSenseNormal));
  EXPECT_EQ(Control<wxSlider>("spanSlider").GetMax(), 10000);
  EXPECT_EQ(Control<wxTextCtrl>("position").GetValue(), " 0 - 0.000[s]  ");
  EXPECT_EQ(frame->BasePath(), std::string(KIVREL_SAMPLE_DIR) + "/sample");
  // The views: overview and block as waveforms, the span above the spectrum.
  EXPECT_EQ(Canvas(kImageCanvas).m_displayMode, kDisplaySpectrum);
  EXPECT_EQ(Canvas(kImageCanvas).m_spectrum, work.m_frameRestoredDb.data());
  EXPECT_EQ(Canvas(kStretchCanvas).m_waveCount, work.m_spanLength);
  EXPECT_EQ(Canvas(kBlockStripCanvas).m_waveCount, wave.m_executionSize);
  EXPECT_EQ(Canvas(kEpisodeStripCanvas).m_wave16Count, wave.m_overviewCount);
  EXPECT_TRUE(Canvas(kImageCanvas).m_hasData && Canvas(kStretchCanvas).m_hasData);
}

TEST_F(OpenFile, TwoCommandLineArgumentsOrNoneOpenNothing) {
  frame->StartWithFile("");
  EXPECT_EQ(LogCount(), 0u);
  EXPECT_FALSE(frame->SoundReady());
}

// Each kind of file name, opened through the dialog.
TEST_F(OpenFile, KindIsDecidedByTheFileName) {
  const std::string dir = TempPath("kinds");
  ::mkdir(dir.c_str(), 0755);
  ::mkdir((dir + "/x.txt.d").c_str(), 0755);
  WriteTone(dir + "/a.wav", 60000, 44100);
  WriteTone(dir + "/a.WMO", 60000, 44100);  // sound data under a name that is no memo file
  WriteTone(dir + "/b.WAV", 60000, 44100);
  WriteTone(dir + "/x.txt.d/b.wav", 60000, 44100);
  struct Case {
    std::string chosen;
    int kind;
    std::string sound, base;
    std::vector<std::string> lines;
  };
  const std::string noUrl = "not exist, url file for script";
  const Case cases[] = {
      {dir + "/a.wmo", 1, dir + "/a.wav", dir + "/a",
       {"wav file, exist", dir + "/a.wav を読み込みます。", "メモ を読めません。", "パラメータを表示します。", noUrl}},
      {dir + "/a.WMO", 0, dir + "/a.WMO", dir + "/a.WMO",
       {"wavデータの拡張子が.wavではありません。", "wav file, exist", dir + "/a.WMO を読み込みます。",
        "wavデータの拡張子が.wavではありません。", "パラメータを表示します。", noUrl}},
      // On a case-sensitive file system b.WAV is the sound itself, not b.wav.
      {dir + "/b.WAV", 0, dir + "/b.WAV", dir + "/b",
       {"wav file, exist", dir + "/b.WAV を読み込みます。", "メモ を読めません。", "パラメータを表示します。", noUrl}},
      // The last ".txt" anywhere in the path counts, even in a folder name: x.wav
      // does not exist, so the open stops at the MP3 step (no downloader here).
      {dir + "/x.txt.d/b.wav", 2, dir + "/x.wav", dir + "/x", {"wav file, not exist"}},
      {dir + "/a.trn", 3, dir + "/a.wav", dir + "/a",
       {"wav file, exist", dir + "/a.wav を読み込みます。", "trn file read failed.", "パラメータを表示します。", noUrl}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const size_t before = LogCount();
    OpenThroughDialog(c.chosen);
    EXPECT_EQ(frame->OpenKind(), c.kind);
    EXPECT_EQ(frame->OpenedPath(), c.sound);
    EXPECT_EQ(frame->BasePath(), c.base);
    std::vector<std::string> lines = LogSince(before);
    if (c.kind == 2) lines.resize(std::min<size_t>(lines.size(), 1));  // then the downloader's lookup
    EXPECT_EQ(lines, c.lines);
  }
  EXPECT_EQ(prompter->openDialogs, 5);
}

TEST_F(OpenFile, SampleRateChoosesFrameSizeAndDisplayRange) {
  struct Case {
    int rate;
    int frameSize, freqHigh;
    double dbLow;
    bool lowRateLine;
  };
  for (const Case& c : {Case{11025, 2048, 5512, -130, true}, Case{16000, 2048, 6000, -130, false},
                        Case{22050, 4096, 8000, -160, false}}) {
    SCOPED_TRACE(c.rate);
    const std::string path = WriteTone(TempPath("rate" + std::to_string(c.rate) + ".wav"), c.rate * 3, c.rate);
    const size_t before = LogCount();
    Open(path);
    ASSERT_TRUE(frame->SoundReady());
    EXPECT_EQ(frame->SoundWork()->m_ssftSize, c.frameSize);
    EXPECT_EQ(frame->SoundAnalysis()->m_freqHigh, c.freqHigh);
    EXPECT_EQ(frame->SoundAnalysis()->m_dbLow, c.dbLow);
    const std::vector<std::string> lines = LogSince(before);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "too low SamplFreq to play sound."), c.lowRateLine ? 1 : 0);
  }
}

TEST_F(OpenFile, CancelledDialogAsksForAWavFile) {
  Menu(kIdOpenMenu);
  EXPECT_EQ(Log(), std::vector<std::string>{"wav フォーマットのファイルを選択してください。"});
  Button(kIdRead);
  EXPECT_EQ(prompter->openDialogs, 2);
  // Sounds named .WAV are listed too, and any file can be chosen.
  const std::string& filters = prompter->lastWildcard;
  EXPECT_EQ(filters.rfind("WAV files (*.wav)|*.wav;*.WAV;", 0), 0u) << filters;
  EXPECT_EQ(filters.substr(filters.size() - 15), "All files (*)|*") << filters;
}

// A running tour holds the open episode: "&読込" is greyed, and an open from
// the menu, a drop or the recent list says why it does nothing. (A take holds
// it the same way: the guard's own tests cover every busy state.)
TEST_F(OpenFile, NothingOpensDuringATourAndTheMenuSaysSo) {
  const std::string talk = WriteTalkWithMemos("open-tour", 441000,
                                              {MakeMemo("a", 0.1f, 0), MakeMemo("b", 0.4f, 0), MakeMemo("c", 0.7f, 0)});
  Open(talk);
  ASSERT_TRUE(frame->SoundReady());
  EXPECT_TRUE(MenuItemEnabled(kIdOpenMenu));
  Tick("mute", true);
  Button(kIdMemoTour);
  ASSERT_TRUE(Busy(kBusyTouring));
  EXPECT_FALSE(MenuItemEnabled(kIdOpenMenu));
  const size_t before = LogCount();
  prompter->files.push_back(SamplePath());
  Menu(kIdOpenMenu);
  Open(SamplePath());
  ASSERT_TRUE(Busy(kBusyTouring)) << "the tour ended too soon to tell";
  EXPECT_EQ(prompter->openDialogs, 0);
  const std::string refused = "「読込」はできません: メモ順次表示の途中です (「停止」で止まります)。";
  const std::vector<std::string> lines = LogSince(before);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), refused), 2) << ::testing::PrintToString(lines);
  EXPECT_EQ(frame->OpenedPath(), talk);
  Button(kIdLockMemo);
  EXPECT_TRUE(MenuItemEnabled(kIdOpenMenu));
}

// Sounds that cannot be analysed: a clear line, no crash, and the window keeps working.
TEST_F(OpenFile, RefusedSoundsLeaveTheWindowUsable) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> lines;
  };
  WavSpec deep;
  deep.bits = 24;
  WavSpec three;
  three.channels = 3;
  WavSpec shortSpec;
  WavSpec noRate;
  noRate.sampleRate = 0;
  const Case cases[] = {
      {"deep.wav", MakeWavBytes(deep, HarmonicTone(50000, 44100, 150)),
       {"ファイルの読み込みに失敗しました。", "wavファイルの量子化数は16になるようにしてください。",
        "このファイルの量子化数は 24 です。", "このファイルの形式: WAV, 24-bit PCM, 1 ch, 44100 Hz",
        "16ビットのコピーを作りません"}},
      {"three.wav", MakeWavBytes(three, HarmonicTone(60000, 44100, 150)),
       {"ファイルの読み込みに失敗しました。", "wavファイルのチャンネル数は1か2になるようにしてください。",
        "このファイルのチャンネル数は 3 です。", "このファイルの形式: WAV, 16-bit PCM, 3 ch, 44100 Hz",
        "16ビットのコピーを作りません"}},
      {"text.wav", {'h', 'e', 'l', 'l', 'o'},
       {"ファイルの読み込みに失敗しました。", "RIFF WAVE 形式のファイルではありません。"}},
      {"cut.wav", {'R', 'I', 'F', 'F', 0, 0}, {"ファイルの読み込みに失敗しました。", "wavファイルのヘッダーが途中で切れています。"}},
      // Shorter than one frame of 4096 samples.
      {"short.wav", MakeWavBytes(shortSpec, HarmonicTone(3000, 44100, 150)),
       {"data length not enough.", "パラメータに不整合がありました。"}},
      {"norate.wav", MakeWavBytes(noRate, HarmonicTone(60000, 44100, 150)),
       {"ファイルの読み込みに失敗しました。", "wavファイルのサンプリング周波数 (0 Hz) が正しくありません。"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(SamplePath());
    ASSERT_TRUE(frame->SoundReady());
    const std::string path = TempPath(c.name);
    ASSERT_TRUE(WriteFile(path, c.bytes));
    const size_t before = LogCount();
    if (c.lines.back() == "16ビットのコピーを作りません") prompter->questions.AddAnswer(PromptAnswer::kNo);
    Open(path);
    std::vector<std::string> lines = LogSince(before);
    // Up to "... を読み込みます。" and the memo lookup the lines are those of any open.
    const auto reading = std::find(lines.begin(), lines.end(), path + " を読み込みます。");
    ASSERT_NE(reading, lines.end());
    lines.erase(lines.begin(), reading + 1);
    if (!lines.empty() && lines.front() == "メモ を読めません。") lines.erase(lines.begin());
    EXPECT_EQ(lines, c.lines);
    EXPECT_FALSE(frame->SoundReady());
    // Nothing borrowed from the old sound survives on the canvases.
    EXPECT_EQ(Canvas(kBlockStripCanvas).m_wave, nullptr);
    EXPECT_EQ(Canvas(kImageCanvas).m_spectrum, nullptr);
    // Every command is harmless now.
    const size_t afterOpen = LogCount();
    for (int id : {kIdStepRight, kIdStepLLLeft, kIdJumpToStart, kIdJumpRight, kIdRestore}) Button(id);
    CanvasAsks(WindowCommand::kTimeFrequency);
    CanvasAsks(WindowCommand::kShowStandard);
    CanvasAsks(WindowCommand::kPitch);
    wxScrollEvent scroll(wxEVT_SCROLL_CHANGED, kIdSlider, 5);
    frame->ProcessWindowEvent(scroll);
    Pump();
    EXPECT_EQ(LogCount(), afterOpen);
    EXPECT_FALSE(frame->IsCalculationRunning());
  }
  Open(SamplePath());
  EXPECT_TRUE(frame->SoundReady());
}

// Editors write LIST/INFO chunks before the samples: the window opens such a
// file, and wherever the block moves what is shown comes from the data chunk.
// (Reading the window of samples again, as for a long episode, is checked
// with such chunks on the analysis pair itself.)
TEST_F(OpenFile, WavWithAListChunkIsReadFromItsDataChunkWhereverTheBlockGoes) {
  const std::vector<int16_t> tone = HarmonicTone(2000000, 44100, 150);
  WavSpec spec;
  spec.between = MakeListInfoChunk();
  const std::string path = TempPath("list-chunk.wav");
  ASSERT_TRUE(WriteFile(path, MakeWavBytes(spec, tone)));
  Open(path);
  ASSERT_TRUE(frame->SoundReady()) << ::testing::PrintToString(Log());
  const CWavPara& wave = *frame->SoundAnalysis();
  EXPECT_GT(wave.m_dataOffset, CWavPara::kHeaderBytes);
  EXPECT_EQ(wave.m_analysisInput[1], tone[1]);
  Type("jump", "441000");
  for (int jump = 0; jump < 3; ++jump) {
    Button(kIdJumpRight);
    ASSERT_EQ(wave.m_startPos, 441000 * (jump + 1));
    for (int i : {0, 1, 12345, wave.m_executionSize - 1})
      ASSERT_EQ(wave.m_analysisInput[size_t(i)], tone[size_t(wave.m_startPos + i)]) << i;
  }
  std::remove(path.c_str());
}

// A float WAV: the reason in the log, the offer of a 16-bit copy beside it,
// and the copy opened; a second copy never takes the first one's name.
TEST_F(OpenFile, FloatWavIsOfferedAsASixteenBitCopy) {
  std::vector<float> floats(100000);
  for (size_t i = 0; i < floats.size(); ++i) floats[i] = float(0.3 * std::sin(0.02 * double(i)));
  std::vector<int16_t> raw(floats.size() * 2);
  std::memcpy(raw.data(), floats.data(), floats.size() * 4);
  WavSpec spec;
  spec.formatTag = 3;
  spec.bits = 32;
  const std::string path = TempPath("take-float.wav");
  const std::string copy = TempPath("take-float-16bit.wav"), second = TempPath("take-float-16bit-2.wav");
  ASSERT_TRUE(WriteFile(path, MakeWavBytes(spec, raw)));
  for (const std::string& expected : {copy, second}) {
    prompter->questions.AddAnswer(PromptAnswer::kYes);
    const size_t before = LogCount();
    Open(path);
    const std::vector<std::string> lines = LogSince(before);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "wavファイルの形式が PCM ではありません (浮動小数点 (IEEE float), 32 ビット)。"),
              lines.end())
        << ::testing::PrintToString(lines);
    ASSERT_EQ(prompter->questions.Asked().size(), expected == copy ? 1u : 2u);
    EXPECT_EQ(prompter->questions.Asked().back().caption, "16ビットのコピー");
    ASSERT_TRUE(frame->SoundReady()) << ::testing::PrintToString(lines);
    EXPECT_EQ(frame->OpenedPath(), expected);
    const CWavPara& wave = *frame->SoundAnalysis();
    EXPECT_EQ(wave.m_totalSamples, 100000);
    EXPECT_EQ(wave.m_analysisInput[300], std::nearbyint(double(floats[300]) * 32768));
  }
  for (const std::string& p : {path, copy, second}) std::remove(p.c_str());
}

}  // namespace
