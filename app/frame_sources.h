// Where the opened sound's missing pieces come from: the MP3 chain (download
// and decode of a missing WAV, with its progress dialogs and timers) and the
// script of the episode. The window owns one of these.
#pragma once

#include <memory>
#include <string>

#include "download/mp3_chain.h"
#include "platform/program_search.h"
#include "platform/prompter.h"
#include "scripts/script_loader.h"

class wxProgressDialog;

namespace kivrel {

class MyFrame;

class FrameSources : public Mp3ChainView {
 public:
  // `programs` is where clipfetch and lame are looked for.
  FrameSources(MyFrame& frame, ProgramSearch programs = ProgramSearch::Default());
  ~FrameSources() override;

  // Open step 5: false when the open stops (the WAV is missing).
  bool PrepareMp3Source(const std::string& basePath, const std::string& soundPath) {
    return m_mp3Chain.PrepareMp3Source(basePath, soundPath);
  }
  // Open step 16: the script lines of the sound, as memo records.
  void LoadScript(const std::string& basePath);

  void OnMp3DownloadTimer();
  void OnMp3DecodeTimer();
  // The window goes: timers stop, dialogs go, running children are killed.
  void ShutDown();

  Mp3Chain& Chain() { return m_mp3Chain; }
  // The script page is fetched on a worker thread behind a progress dialog
  // with Cancel, within these limits.
  PageLimits m_scriptPageLimits;
  // True while a script page is being fetched.
  bool FetchingScript() const { return m_fetchingScript; }
  ScriptLoader& Scripts() { return m_scriptLoader; }

  // Mp3ChainView
  void ShowMp3Progress(Mp3Stage stage, const std::string& message) override;
  void HideMp3Progress(Mp3Stage stage) override;
  void ReopenAfterDecode() override;

  wxProgressDialog* m_mp3downloadCancelMsg = nullptr;
  wxProgressDialog* m_mp3decodeCancelMsg = nullptr;

 private:
  // The window's prompter can be replaced (tests do); the chain and the
  // loader keep this one, which always asks the present one.
  class WindowQuestions : public Prompter {
   public:
    explicit WindowQuestions(MyFrame& frame) : m_frame(frame) {}
    PromptAnswer AskYesNo(const std::string& caption, const std::string& message, bool withCancel) override;
    std::optional<std::string> AskText(const std::string& caption, const std::string& message,
                                       const std::string& initial) override;

   private:
    MyFrame& m_frame;
  };

  wxProgressDialog*& DialogOf(Mp3Stage stage);
  bool FetchScriptPage(const std::string& url, const std::string& path, FetchFailure* failure);
  bool m_fetchingScript = false;

  MyFrame& m_frame;
  WindowQuestions m_questions;
  bool m_closing = false;
  ScriptLoader m_scriptLoader;
  Mp3Chain m_mp3Chain;
};

}  // namespace kivrel
