#include "app/frame_sources.h"

#include <wx/progdlg.h>
#include <wx/utils.h>

#include <atomic>
#include <thread>

#include "app/frame_ids.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "app/window_prompter.h"
#include "platform/temp_file.h"
#include "scripts/script_memos.h"

namespace kivrel {

namespace {

constexpr const char* kScriptProgressTitle = "スクリプトのダウンロード";
constexpr const char* kScriptProgressText = "からスクリプトをダウンロードしています";

// Everything both pieces log is an ordinary message line.
LogSink MessageLog() {
  return [](LogLevel, const std::string& text) { wxLogMessage("%s", U(text)); };
}

}  // namespace

PromptAnswer FrameSources::WindowQuestions::AskYesNo(const std::string& caption, const std::string& message,
                                                     bool withCancel) {
  return m_frame.Prompt().AskYesNo(caption, message, withCancel);
}

std::optional<std::string> FrameSources::WindowQuestions::AskText(const std::string& caption,
                                                                  const std::string& message,
                                                                  const std::string& initial) {
  return m_frame.Prompt().AskText(caption, message, initial);
}

FrameSources::FrameSources(MyFrame& frame, ProgramSearch programs)
    : m_frame(frame),
      m_questions(frame),
      m_scriptLoader(m_questions, MessageLog(), programs),
      m_mp3Chain(*this, m_questions, MessageLog(), programs) {
  // The timers stop before this goes (ShutDown), so no tick finds it gone.
  m_frame.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnMp3DownloadTimer(); }, kIdMp3DownloadTimer);
  m_frame.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnMp3DecodeTimer(); }, kIdMp3DecodeTimer);
  m_scriptLoader.SetFetcher(
      [this](const std::string& url, const std::string& path, FetchFailure* failure) {
        return FetchScriptPage(url, path, failure);
      });
}

// The page comes on a worker thread; the window's thread keeps the progress
// dialog going, so that a slow server holds neither the window nor the
// learner, who may cancel. The transfer ends within a second of Cancel and
// by itself at the time limit.
bool FrameSources::FetchScriptPage(const std::string& url, const std::string& path, FetchFailure* failure) {
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  PageFetch page;
  const PageLimits limits = m_scriptPageLimits;
  m_fetchingScript = true;
  std::thread worker([&] {
    page = FetchPage(url, limits, [&] { return cancel.load(); });
    done = true;
  });
  {
    wxProgressDialog dialog(U(kScriptProgressTitle), U(url + "\n" + kScriptProgressText), 0, &m_frame,
                            wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME);
    while (!done) {
      if (!dialog.Pulse() || m_closing) cancel = true;
      wxMilliSleep(30);
    }
  }
  worker.join();
  m_fetchingScript = false;
  if (page.cancelled) LogLine("スクリプトのダウンロードを中止しました");
  if (!page.ok) {
    failure->what = url;
    failure->reason = page.error;
    failure->networkFault = page.networkFault;
    return false;
  }
  if (WriteFileAtomically(path, page.body, Placement::kReplace, &failure->reason)) return true;
  failure->what = path;
  return false;
}

FrameSources::~FrameSources() { ShutDown(); }

void FrameSources::ShutDown() {
  m_closing = true;
  m_frame.m_mp3downloadTimer.Stop();
  m_frame.m_mp3decodeTimer.Stop();
  // Only a running stage is killed: closing an idle window logs nothing.
  if (m_mp3Chain.DownloadPid() != 0) m_mp3Chain.KillMp3Download();
  if (m_mp3Chain.DecodePid() != 0) m_mp3Chain.KillMp3Decode();
  for (wxProgressDialog** dialog : {&m_mp3downloadCancelMsg, &m_mp3decodeCancelMsg}) {
    delete *dialog;
    *dialog = nullptr;
  }
}

void FrameSources::LoadScript(const std::string& basePath) {
  if (basePath.empty()) return;
  m_scriptLoader.LoadScript(basePath);
  m_frame.m_scriptLines = MakeScriptLineMemos(m_scriptLoader.ScriptLines());
}

wxProgressDialog*& FrameSources::DialogOf(Mp3Stage stage) {
  return stage == Mp3Stage::kDownload ? m_mp3downloadCancelMsg : m_mp3decodeCancelMsg;
}

void FrameSources::ShowMp3Progress(Mp3Stage stage, const std::string& message) {
  if (m_closing) return;
  wxTimer& timer = stage == Mp3Stage::kDownload ? m_frame.m_mp3downloadTimer : m_frame.m_mp3decodeTimer;
  timer.Start(kMp3PollInterval_ms, wxTIMER_CONTINUOUS);
  wxProgressDialog*& dialog = DialogOf(stage);
  delete dialog;
  dialog = new wxProgressDialog(kMp3ProgressTitle, U(message), 0, &m_frame, wxPD_CAN_ABORT | wxPD_APP_MODAL);
}

void FrameSources::HideMp3Progress(Mp3Stage stage) {
  (stage == Mp3Stage::kDownload ? m_frame.m_mp3downloadTimer : m_frame.m_mp3decodeTimer).Stop();
  wxProgressDialog*& dialog = DialogOf(stage);
  delete dialog;
  dialog = nullptr;
}

void FrameSources::ReopenAfterDecode() {
  if (m_closing) return;
  // Called from inside the decode timer's handler: the open (which may start
  // a calculation or ask questions) runs once that handler has returned.
  // The decoder wrote base path + ".wav": open that file (the name first
  // chosen may differ in case, or be the memo file's).
  MyFrame* frame = &m_frame;
  frame->CallAfter([frame] {
    frame->m_filePath = frame->m_basePath + ".wav";
    frame->OpenCurrentFile();
  });
}

// A dialog that is gone (the window closing) counts as cancelled.
void FrameSources::OnMp3DownloadTimer() {
  const bool cancelled = !m_mp3downloadCancelMsg || !m_mp3downloadCancelMsg->Pulse();
  m_mp3Chain.OnMp3DownloadTimer(cancelled);
}

void FrameSources::OnMp3DecodeTimer() {
  const bool cancelled = !m_mp3decodeCancelMsg || !m_mp3decodeCancelMsg->Pulse();
  m_mp3Chain.OnMp3DecodeTimer(cancelled);
}

}  // namespace kivrel
