#include "session/episode_session.h"

#include "memos/memo_messages.h"
#include "memos/open_kind.h"

namespace kivrel {

EpisodeSession::EpisodeSession()
    : wave(std::make_unique<CWavPara>()), work(std::make_unique<CWorkMemory>()),
      takeWave(std::make_unique<CWavPara>()), takeWork(std::make_unique<CWorkMemory>()) {}

bool EpisodeSession::Ask(const std::string& path, std::string* problem) {
  const OpenTarget target = DecideOpenTarget(path);
  openKind = target.kind;
  filePath = target.soundPath;
  m_paths = EpisodePaths();
  basePath.clear();
  std::string base;
  if (!BasePathOf(filePath, &base)) {
    basePath = filePath;
    if (problem) *problem = memo_messages::kNotWavExtension;
    return false;
  }
  // A memo file or transcript names its sound by its base: "B.wmo" goes with
  // "B.WAV" when that is the sound beside it.
  if (target.kind != kOpenSound) filePath = SoundBeside(base);
  m_paths = *EpisodePathsFor(filePath);
  basePath = m_paths.base;
  return true;
}

void EpisodeSession::LetGo() {
  m_editor.Reset(MemoList());
  currentMemo = -1;
  // The paths of the file asked for stay (a decode started for it reopens by
  // them); nothing is the episode on show any more.
  m_episodePath.clear();
}

SaveOutcome EpisodeSession::Save(Prompter& prompter, const LogSink& log) {
  const SaveOutcome outcome = SaveMemoFile(m_episodePath, &openKind, Memos(), prompter, log);
  if (outcome == SaveOutcome::kSaved) m_editor.MarkSaved();
  return outcome;
}

}  // namespace kivrel
