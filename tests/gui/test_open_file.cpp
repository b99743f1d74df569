// Opening files: the command line, the open dialog, the kinds decided by the
// file name, and sounds the window must refuse without losing its footing.
#include <sys/stat.h>

#include <algorithm>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "canvas/my_canvas_panel.h"
#include "frame_fixture.h"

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
  const CWavPara& wave = *frame->m_wavePara;
  const CWorkMemory& work = *frame->m_workPara;
  ASSERT_TRUE(frame->SoundReady());
  EXPECT_EQ(work.m_ssftSize, 4096);
  EXPECT_EQ(work.m_interval, 512);
  EXPECT_EQ(work.m_frameCount, (wave.m_executionSize - 4096 - 1) / 512);
  EXPECT_EQ(wave.m_freqHigh, 8000);
  EXPECT_EQ(wave.m_dbLow, -160);
  EXPECT_FLOAT_EQ(wave.m_noiseParameter, 0.0005f);
  EXPECT_EQ(frame->m_text, WriteParameterBlock(wave, work, kSenseNormal));
  EXPECT_EQ(frame->m_slider->GetMax(), 10000);
  EXPECT_EQ(frame->m_postext->GetValue(), " 0 - 0.000[s]  ");
  EXPECT_EQ(frame->m_basePath, std::string(KIVREL_SAMPLE_DIR) + "/sample");
  // The views: overview and block as waveforms, the span above the spectrum.
  EXPECT_EQ(frame->m_canvasPanel->m_displayMode, kDisplaySpectrum);
  EXPECT_EQ(frame->m_canvasPanel->m_spectrum, work.m_frameRestoredDb.data());
  EXPECT_EQ(frame->m_canvasPanelUp->m_waveCount, work.m_spanLength);
  EXPECT_EQ(frame->m_canvasPanelSub2->m_waveCount, wave.m_executionSize);
  EXPECT_EQ(frame->m_canvasPanelSub->m_wave16Count, wave.m_overviewCount);
  EXPECT_TRUE(frame->m_canvasPanel->m_hasData && frame->m_canvasPanelUp->m_hasData);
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
    EXPECT_EQ(frame->m_openKind, c.kind);
    EXPECT_EQ(frame->m_filePath, c.sound);
    EXPECT_EQ(frame->m_basePath, c.base);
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
    EXPECT_EQ(frame->m_workPara->m_ssftSize, c.frameSize);
    EXPECT_EQ(frame->m_wavePara->m_freqHigh, c.freqHigh);
    EXPECT_EQ(frame->m_wavePara->m_dbLow, c.dbLow);
    const std::vector<std::string> lines = LogSince(before);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "too low SamplFreq to play sound."), c.lowRateLine ? 1 : 0);
  }
}

TEST_F(OpenFile, CancelledDialogAsksForAWavFile) {
  Menu(kIdOpenMenu);
  EXPECT_EQ(Log(), std::vector<std::string>{"wav フォーマットのファイルを選択してください。"});
  Button(kIdRead);
  EXPECT_EQ(prompter->openDialogs, 2);
}

TEST_F(OpenFile, NothingOpensDuringATourOrARecording) {
  for (bool* flag : {&frame->m_memoTourRunning, &frame->m_recording}) {
    *flag = true;
    prompter->files.push_back(SamplePath());
    Menu(kIdOpenMenu);
    Open(SamplePath());
    EXPECT_EQ(prompter->openDialogs, 0);
    EXPECT_EQ(LogCount(), 0u);
    *flag = false;
    prompter->files.clear();
  }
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
       {"ファイルの読み込みに失敗しました。", "wavファイルの量子化数は16になるようにしてください。"}},
      {"three.wav", MakeWavBytes(three, HarmonicTone(60000, 44100, 150)),
       {"ファイルの読み込みに失敗しました。", "wavファイルのチャンネル数は1か2になるようにしてください。"}},
      {"text.wav", {'h', 'e', 'l', 'l', 'o'}, {"ファイルの読み込みに失敗しました。"}},
      // Shorter than one frame of 4096 samples.
      {"short.wav", MakeWavBytes(shortSpec, HarmonicTone(3000, 44100, 150)),
       {"data length not enough.", "パラメータに不整合がありました。"}},
      {"norate.wav", MakeWavBytes(noRate, HarmonicTone(60000, 44100, 150)),
       {"too low SamplFreq to play sound.", "パラメータに不整合がありました。"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(SamplePath());
    ASSERT_TRUE(frame->SoundReady());
    const std::string path = TempPath(c.name);
    ASSERT_TRUE(WriteFile(path, c.bytes));
    const size_t before = LogCount();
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
    EXPECT_EQ(frame->m_canvasPanelSub2->m_wave, nullptr);
    EXPECT_EQ(frame->m_canvasPanel->m_spectrum, nullptr);
    // Every command is harmless now.
    const size_t afterOpen = LogCount();
    for (int id : {kIdStepRight, kIdStepLLLeft, kIdJumpToStart, kIdJumpRight, kIdRestore}) Button(id);
    frame->ShowTimeFrequency();
    frame->ShowStandardResult();
    frame->ShowPitch();
    wxScrollEvent scroll(wxEVT_SCROLL_CHANGED, kIdSlider, 5);
    frame->ProcessWindowEvent(scroll);
    Pump();
    EXPECT_EQ(LogCount(), afterOpen);
    EXPECT_FALSE(frame->IsCalculationRunning());
  }
  Open(SamplePath());
  EXPECT_TRUE(frame->SoundReady());
}

}  // namespace
