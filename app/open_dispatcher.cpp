// Opening a file: the open dialog and the dispatcher that decides the kind of
// file, finds its sound, loads it and analyses the first frame.
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <functional>
#include <optional>

#include "analysis/restoration.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/frame_ids.h"
#include "app/frame_sources.h"
#include "analysis/analysis_setup.h"
#include "session/command_guard.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "app/window_prompter.h"
#include "canvas/my_canvas_panel.h"
#include "memos/open_kind.h"
#include "platform/temp_file.h"
#include "sound/sound_convert.h"

namespace kivrel {

namespace {

// A sound Kivrel cannot analyse as it is but libsndfile reads (24-bit, float,
// FLAC, ...): offers to write a 16-bit copy beside it. The copy's path when
// one was made, to be opened instead.
std::optional<std::string> OfferSixteenBitCopy(Prompter& prompter, const std::string& path,
                                               const std::function<void(const std::string&)>& log) {
  std::string description;
  if (!SixteenBitCopyWouldHelp(path, &description)) return std::nullopt;
  const std::string copy = SixteenBitCopyPath(path);
  const std::string copyName = Utf8(wxFileName(U(copy)).GetFullName());
  log("このファイルの形式: " + description);
  const PromptAnswer answer =
      prompter.AskYesNo("16ビットのコピー", "このファイルはそのままでは解析できません。\n16ビットのコピー " + copyName +
                                               " を同じフォルダーに作って開きますか？",
                        false);
  if (answer != PromptAnswer::kYes) {
    log("16ビットのコピーを作りません");
    return std::nullopt;
  }
  log(copy + " に16ビットのコピーを作ります。");
  const ConvertOutcome made = ConvertTo16BitWav(path, copy, false);
  if (!made.ok) {
    log("16ビットのコピーを作れませんでした: " + made.error);
    return std::nullopt;
  }
  return copy;
}

}  // namespace

void MyFrame::OnOpenFile(wxCommandEvent&) {
  Refresh();
  Update();
  StopPlayback();
  if (!SettleUnsavedMemos()) return;
  m_prompter->openFolder = m_lastFolder;
  const std::optional<std::string> chosen = m_prompter->AskOpenFile(
      "Choose a sound file or memo file",
      "WAV files (*.wav)|*.wav;*.WAV;*.Wav|memo files (*.wmo)|*.wmo|memo(old) files (*.txt)|*.txt|transcript files "
      "(*.trn)|*.trn|All files (*)|*");
  if (!chosen) {
    LogLine("wav フォーマットのファイルを選択してください。");
    return;
  }
  m_filePath = *chosen;
  m_fileName = Utf8(wxFileName(U(*chosen)).GetFullName());
  OpenCurrentFile();
}

void MyFrame::OpenCurrentFile() {
  if (m_filePath.empty() || m_fileName.empty()) return;
  m_recordedChoice->Clear();
  m_rec_canvasPanelUp->ClearCanvas();
  m_rec_canvasPanel->ClearCanvas();

  std::string problem;
  if (!m_session.Ask(m_filePath, &problem)) LogLine(problem);
  // What a killed run of ours left beside the episode (a download's part, a
  // decode, a save's temporary) goes before anything new is written there.
  RemoveStaleTemporariesBeside(m_filePath);

  if (!PrepareMp3Source()) {
    // Another episode was asked for: the previous one's memos must not stay
    // on show as if they were its.
    if (m_filePath != m_session.EpisodePath()) LetGoOfEpisode();
    return;
  }

  LogLine(m_filePath + " を読み込みます。");
  Refresh();
  Update();
  // The canvases still borrow the old sound's arrays: forget them before the
  // arrays go, so that nothing can draw from freed memory if this open fails.
  ForgetAnalysisViews();
  m_wavePara.reset();

  int loadResult;
  if (m_openKind == kOpenTranscript) {
    m_wavePara = std::make_unique<CWavPara>();
    m_jumptext->SetValue(wxString::Format("%ld", long(m_wavePara->m_maxExecutionSize)));
    loadResult = m_wavePara->Load(m_filePath.c_str());
    if (loadResult == kResultOk) ImportTranscript();
  } else {
    ReadMemoFile();
    m_wavePara = m_memoExecutionSize != 0 ? std::make_unique<CWavPara>(m_memoExecutionSize)
                                          : std::make_unique<CWavPara>();
    m_jumptext->SetValue(wxString::Format("%ld", long(m_wavePara->m_maxExecutionSize)));
    loadResult = m_wavePara->Load(m_filePath.c_str());
  }
  if (loadResult != kResultOk) {
    for (const std::string& line : LoadFailureMessages(loadResult, m_wavePara->m_loadProblem)) LogLine(line);
    // Neither the memos read for it nor the previous episode's stay: a save
    // now writes nothing.
    LetGoOfEpisode();
    const std::optional<std::string> copy =
        OfferSixteenBitCopy(*m_prompter, m_filePath, [](const std::string& line) { LogLine(line); });
    if (copy) {
      m_filePath = *copy;
      m_fileName = Utf8(wxFileName(U(*copy)).GetFullName());
      OpenCurrentFile();
    }
    return;
  }

  if (m_wavePara->m_sampleRate < 16000) LogLine("too low SamplFreq to play sound.");
  m_wavePara->m_startPos = 0;
  m_wavePara->m_spanOffset = 0;
  m_wavePara->m_noiseParameter = 0.0005f;
  if (!SetUpAnalysis()) {
    LetGoOfEpisode();
    return;
  }
  m_session.Opened();
  if (m_openKind != kOpenTranscript) OfferRecoveryCopy();

  m_filenametext->SetValue(U(m_fileName));
  WriteParameterText(kSenseNormal, true);
  LoadScript();
  m_slider->SetRange(0, m_wavePara->m_sliderSteps);
  m_slider->SetValue(0);
  ShowTitle();
  RememberOpenedFile(m_session.EpisodePath());
}

// Geometry, display ranges and the first frame of a freshly loaded sound.
bool MyFrame::SetUpAnalysis() {
  // A failed geometry frees the work memory: keeping the previous sound's
  // would let a calculation run on its span.
  const PairSetUp setUp = SetUpPairWithDefaults(*m_wavePara, *m_workPara);
  m_tfResultValid = false;
  if (setUp.geometry == kResultNoMemory) {
    LogLine("記憶領域の確保に失敗しました。");
    return false;
  }
  if (setUp.geometry != kResultOk) {
    LogLine("data length not enough.");
    LogLine("パラメータに不整合がありました。");
    return false;
  }
  if (!setUp.displayRange) {
    LogLine("パラメータに不整合がありました。");
    return false;
  }
  m_soundReady = true;
  m_canvasPanelUp->m_hasData = true;
  m_canvasPanel->m_hasData = true;
  m_canvasPanelSub->m_hasData = true;
  return true;
}

// A missing WAV may be downloaded and decoded first; the decode's end opens
// the file again.
bool MyFrame::PrepareMp3Source() {
  // The sound the open loads is m_filePath: on Linux b.WAV and b.wav are two files.
  return m_frameSources->PrepareMp3Source(m_basePath, m_filePath);
}

void MyFrame::LoadScript() { m_frameSources->LoadScript(m_basePath); }

}  // namespace kivrel
