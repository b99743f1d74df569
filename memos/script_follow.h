// Following the script as the episode plays: which line and word are being
// spoken at a time, where play starts for a word, the range a drag over words
// makes, and the learner's mending of the times (each change undoable).
//
// State is the word times (memos/word_times.h); every operation returns what
// changed, and the caller saves Times() to the side file and moves the line's
// memo to the returned range. No toolkit, no files; one thread (the window's).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "memos/word_times.h"

namespace kivrel {

// A word of the script: line and word are indices into Times().lines and the
// line's words.
struct WordRef {
  int line = -1;
  int word = -1;
  bool operator==(const WordRef& o) const { return line == o.line && word == o.word; }
};

struct TimeRange {
  double start_s = 0, end_s = 0;
};

// What an edit (or its undo or redo) did to one line.
struct FollowEdit {
  bool changed = false;
  int line = -1;                      // index into Times().lines
  int scriptLine = -1;                // the script line (0-based): whose memo follows
  std::optional<TimeRange> before;    // the line's range before (none: not placed)
  std::optional<TimeRange> after;     // and now: the memo's new stretch (none: take the memo away)
  std::string refusal;                // why nothing changed, in English, for the log
};

// The episode time a slowed play has reached: `elapsed_s` of played sound
// from `rangeStart_s` at `speed` (0.5 .. 1.0) covers elapsed × speed of the
// episode.
double EpisodeTimeOfSlowedPlay(double rangeStart_s, double elapsed_s, double speed);

class ScriptFollow {
 public:
  // No word or line is squeezed below this by mending.
  static constexpr double kShortest_s = 0.02;

  ScriptFollow() = default;
  // `episode_s` bounds mending (0: unbounded).
  explicit ScriptFollow(WordTimes times, double episode_s = 0);

  const WordTimes& Times() const { return m_times; }

  // The line and word spoken at `t_s`. A line stays lit through the pause
  // after it until the next line starts, and a word through the pause after
  // it until the next word; after a line's end no word is lit. {-1, -1}
  // before the first line and after the last one ends.
  WordRef LitAt(double t_s) const;

  // Where play starts for a word: its start; for a word the aligner did not
  // find, the end of the found word before it (or the line's start). None
  // for a line that is not placed.
  std::optional<double> PlayStart(WordRef word) const;

  // The range from the start of one word to the end of the other (either
  // order, across lines); none when an end is on a line that is not placed.
  std::optional<TimeRange> RangeOfWords(WordRef from, WordRef to) const;

  // Mending. A line's edges stay between its neighbours' (the placed lines
  // before and after it); moving them carries its words along in proportion.
  // A word's edges stay between its neighbour words and inside its line.
  FollowEdit MoveLineStart(int line, double t_s);
  FollowEdit MoveLineEnd(int line, double t_s);
  FollowEdit MoveWordStart(WordRef word, double t_s);
  FollowEdit MoveWordEnd(WordRef word, double t_s);
  // The line is not in the sound: no times, no memo.
  FollowEdit MarkNotSpoken(int line);
  // Gives a line that is not placed the range [start, end] (kept clear of its
  // neighbours); its words share it by their length.
  FollowEdit PlaceLine(int line, double start_s, double end_s);

  bool CanUndo() const { return !m_undo.empty(); }
  bool CanRedo() const { return !m_redo.empty(); }
  // What the undo or redo changed (changed false when there was nothing).
  FollowEdit Undo();
  FollowEdit Redo();

 private:
  struct Step {
    int line;
    TimedLine before, after;
  };
  bool ValidLine(int line) const { return line >= 0 && static_cast<size_t>(line) < m_times.lines.size(); }
  // The free stretch around line `line`: from the end of the placed line
  // before it to the start of the placed line after it.
  TimeRange Room(int line) const;
  FollowEdit Commit(int line, TimedLine after);
  FollowEdit Apply(const Step& step, bool forward);
  void Reindex();

  WordTimes m_times;
  double m_episode_s = 0;
  std::vector<int> m_placed;  // indices of placed lines, in time order
  std::vector<Step> m_undo, m_redo;
};

}  // namespace kivrel
