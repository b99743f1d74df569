// "スクリプトからメモを作成": the episode's edited script aligned to its sound on
// a worker thread behind a progress dialog with Cancel, then, as the learner
// chooses, one memo per placed line added to the list (one undo step) or the
// lines written as a transcript beside the sound for review.
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <atomic>
#include <thread>

#include "align/alignment_memos.h"
#include "align/alignment_output.h"
#include "align/script_aligner.h"
#include "align/script_words.h"
#include "align/sound_input.h"
#include "align/word_alignment.h"
#include "analysis/wav_para.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "app/window_prompter.h"
#include "canvas/my_canvas_panel.h"
#include "platform/file_util.h"
#include "scripts/script_loader.h"

namespace kivrel {

namespace {

constexpr const char* kCaption = "スクリプトからメモを作成";

struct AlignJob {
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  std::atomic<int> permille{0};
  AlignSound sound;
  Alignment alignment;
  std::string error;
};

}  // namespace

void MyFrame::MemosFromScript() {
  if (!SoundReady() || m_basePath.empty()) {
    LogLine("音声ファイルを読み込んでから実行してください。");
    return;
  }
  const std::string scriptPath = m_basePath + kEditedScriptSuffix;
  if (!CanOpenForReading(scriptPath)) {
    LogLine("スクリプト(" + scriptPath + ")がないため、メモを作成できません。");
    return;
  }
  if (m_scriptLines.empty()) ReadEditedScriptLines();
  std::vector<std::string> lines;
  for (const CArchMemo& line : m_scriptLines) lines.push_back(line.m_content);
  // The sound as it is named on the disk ("Up.WAV" stays "Up.WAV").
  const std::string soundPath = m_session.EpisodePath();

  // The aligner and the sound live on the worker; the window only polls.
  AlignJob job;
  std::thread worker([&job, &lines, soundPath] {
    ScriptAligner aligner(FindAlignModel());
    if (!aligner.Ready()) {
      job.error = aligner.Error();
    } else {
      // Reading a long episode is the first tenth of the bar, and can be cancelled too.
      job.sound = ReadSoundForAlignment(soundPath, 4 * 3600.0, [&job](double fraction) {
        job.permille = int(fraction * 100);
        return !job.cancel.load();
      });
      const std::string outOfProportion = job.sound.ok ? ScriptOutOfProportion(lines, job.sound.seconds) : "";
      if (!job.sound.ok) {
        if (!job.cancel) job.error = job.sound.error;
      } else if (!outOfProportion.empty()) {
        job.error = outOfProportion;
      } else {
        job.alignment = aligner.Align(lines, job.sound.samples, [&job](double fraction) {
          job.permille = 100 + int(fraction * 900);
          return !job.cancel.load();
        });
        if (!job.alignment.ok && !job.alignment.cancelled) job.error = job.alignment.error;
      }
    }
    job.done = true;
  });
  {
    wxProgressDialog dialog(U(kCaption), U("スクリプトを音声に合わせています..."), 1000, this,
                            wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_AUTO_HIDE);
    while (!job.done) {
      if (!dialog.Update(std::min(999, job.permille.load()))) job.cancel = true;
      wxMilliSleep(30);
    }
  }
  worker.join();

  if (job.cancel && (job.alignment.cancelled || !job.alignment.ok)) {
    LogLine("スクリプトからのメモ作成を中止しました。");
    return;
  }
  if (!job.error.empty()) {
    LogLine("script alignment: " + job.error);
    LogLine("スクリプトを音声に合わせられませんでした。");
    return;
  }
  const Alignment& alignment = job.alignment;
  for (const std::string& note : alignment.notes) LogLine("script alignment: " + note);
  int placed = 0;
  for (const AlignedLine& line : alignment.lines) {
    if (line.placed) {
      ++placed;
    } else {
      LogLine("音声に見つからない行 " + std::to_string(line.line + 1) + ": " +
              TrimmedLine(lines[size_t(line.line)]));
    }
  }
  // Kept whatever the learner chooses below: the script panel follows them.
  KeepWordTimes(m_basePath, alignment, lines, job.sound.samples, MemoLog());
  LogLine(std::to_string(alignment.lines.size()) + " 行中 " + std::to_string(placed) + " 行を音声に合わせました。");
  if (placed == 0) return;

  const PromptAnswer answer = Prompt().AskYesNo(
      kCaption,
      std::to_string(placed) + " 行を音声に合わせました。\n"
      "はい: 1 行ごとにメモを追加します。\nいいえ: 確認用に " + m_basePath + ".trn に書き出します。",
      true);
  if (answer == PromptAnswer::kYes) {
    std::vector<Memo> memos =
        MemosForAlignment(alignment, lines, TranscriptSound::From(*m_wavePara), MemoLog());
    const size_t count = memos.size();
    const MemoEdit edit = m_memoEditor.AppendMemos(std::move(memos));
    if (!edit.changed) return;
    RebuildMarkers();
    m_canvasPanelSub->Refresh();
    MemosChanged();
    LogLine("スクリプトから " + std::to_string(count) + " 件のメモを追加しました。");
  } else if (answer == PromptAnswer::kNo) {
    const std::string trn = m_basePath + ".trn";
    if (PathExists(trn) &&
        Prompt().AskYesNo(kCaption, trn + " は既にあります。上書きしますか？", false) != PromptAnswer::kYes) {
      LogLine("書き出しを中止しました。");
      return;
    }
    if (WriteTranscriptFile(trn, alignment, lines, job.sound.seconds, MemoLog()))
      LogLine(trn + " に書き出しました。");
  } else {
    LogLine("スクリプトからのメモ作成を中止しました。");
  }
}

}  // namespace kivrel
