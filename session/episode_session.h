// The open episode, without the window: which file was asked for and which
// sound it means, the analysis pairs of the sound and of the loaded take, the
// parameter blocks, the memos and their editor, the script lines that script
// items point into, the shown memo, and the rules for opening, letting go,
// saving and keeping a recovery copy. The window shows a session and routes
// the learner's commands to it; the command-line program opens episodes
// through it too.
//
// Threading: the window's thread only (the calculation's worker borrows the
// analysis pair while the guard keeps every other command off it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "memos/memo_editor.h"
#include "memos/memo_file.h"
#include "memos/memo_record.h"
#include "session/episode_paths.h"
#include "session/take_list.h"

namespace kivrel {

class EpisodeSession {
 public:
  EpisodeSession();

  // ---- opening: what was asked for, and the sound it means

  // The learner asked for `path` (a sound, a memo file, an old memo text or a
  // transcript): the kind, the sound that goes with it (found beside it in
  // the case it has on the disk) and its side files' base. False, and the
  // reason in `problem`, when the sound's name has no ".wav".
  bool Ask(const std::string& path, std::string* problem);
  // The sound was loaded and analysed: it is the episode on show, whose memos
  // the list holds and under whose name they are saved.
  void Opened() { m_episodePath = filePath; }
  // An open failed: nothing of the previous episode (nor of the one asked
  // for) may be saved under the new name.
  void LetGo();
  // The episode on show; empty before the first open and after a failed one.
  const std::string& EpisodePath() const { return m_episodePath; }
  const EpisodePaths& Paths() const { return m_paths; }
  // The sound to align, analyse or fetch for: the episode's own file.
  const std::string& SoundPath() const { return filePath; }

  // ---- memos

  MemoEditor& Editor() { return m_editor; }
  const MemoEditor& Editor() const { return m_editor; }
  MemoList& Memos() { return m_editor.List(); }
  const MemoList& Memos() const { return m_editor.List(); }
  // Memos were changed and not saved, for an episode they can be saved for.
  bool HasUnsavedMemos() const { return m_editor.Modified() && !m_episodePath.empty(); }
  // Saves the memos under the episode's name (see SaveMemoFile); marks them
  // saved on success.
  SaveOutcome Save(Prompter& prompter, const LogSink& log);
  // The recovery copy of this episode, and keeping it current.
  std::string RecoveryCopy() const { return m_episodePath.empty() ? std::string() : RecoveryCopyPath(m_episodePath); }

  // ---- what the window reads and writes while it shows the episode (kept
  // under their long-standing names, which the window's code uses)

  std::string filePath;  // the sound asked for (m_filePath)
  std::string fileName;  // its name as shown (m_fileName)
  std::string basePath;  // its side files' base (m_basePath)
  int openKind = 0;      // what the memos came from (m_openKind)
  std::unique_ptr<CWavPara> wave;         // the sound's analysis pair
  std::unique_ptr<CWorkMemory> work;
  std::unique_ptr<CWavPara> takeWave;     // the loaded take's
  std::unique_ptr<CWorkMemory> takeWork;
  std::string parameterText;  // the block in force (m_text)
  std::string currentBlock, openedBlock, savedBlock;
  bool resultValid = false;  // the dB results belong to the present geometry
  std::vector<CArchMemo> scriptLines;
  std::string dictationScript;
  int currentMemo = -1;  // the memo on show, -1 for none
  int lastMemo = -1;     // the memo shown last
  int memoExecutionSize = 0;
  TakeList takes;  // the shown memo's takes and their scores

 private:
  MemoEditor m_editor;
  EpisodePaths m_paths;
  std::string m_episodePath;
};

}  // namespace kivrel
