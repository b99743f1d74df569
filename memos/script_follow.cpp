/*
 * Answers which line and word sound at a given time and which range a choice of words covers, and
 * mends those times with undo. Each mending method checks its input, edits a copy of one line and
 * hands it to Commit, which refuses a copy without changes, swaps it in through Apply and stores
 * the step. Undo and Redo go through Apply too, so the time-ordered index that LitAt uses is
 * rebuilt after each change.
 */
#include "memos/script_follow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivrel {

namespace {

std::optional<TimeRange> RangeOf(const TimedLine& line) {
  if (!line.placed) return std::nullopt;
  return TimeRange{line.start_s, line.end_s};
}

// Moves the line to [start, end], its words carried along in proportion.
void StretchLine(TimedLine& line, double start_s, double end_s) {
  const double oldStart = line.start_s, oldLength = line.end_s - line.start_s;
  // Moving the start of a line at 2 to 4 s to 3 s gives scale 0.5, so a word at 3 to 3.6 s lands
  // at 3.5 to 3.8 s. The clamps keep rounding and words that stuck out inside the line; a line
  // without length puts its words at the new start.
  const double scale = oldLength > 0 ? (end_s - start_s) / oldLength : 0;
  for (TimedWord& w : line.words) {
    if (!w.placed) continue;
    w.start_s = std::clamp(start_s + (w.start_s - oldStart) * scale, start_s, end_s);
    w.end_s = std::clamp(start_s + (w.end_s - oldStart) * scale, w.start_s, end_s);
  }
  line.start_s = start_s;
  line.end_s = end_s;
  line.uncertain = false;  // the learner has looked at it
}

// Spreads the words over the line by their length (a line placed by hand).
void ShareByLength(TimedLine& line) {
  double letters = 0;
  // The 1 added per word gives an empty word a share too. Sizes 3 and 1 on a 1.2 s line weigh 4
  // and 2, so they get 0.8 s and 0.4 s.
  for (const TimedWord& w : line.words) letters += double(w.word.size()) + 1;
  double at = line.start_s;
  for (TimedWord& w : line.words) {
    w.placed = true;
    w.start_s = at;
    at += (line.end_s - line.start_s) * (double(w.word.size()) + 1) / letters;
    w.end_s = std::min(at, line.end_s);
  }
}

// The uncertain flag counts as a difference, so moving an uncertain line's edge to where it
// already is still commits and clears the flag.
bool SameTimes(const TimedLine& a, const TimedLine& b) {
  if (a.placed != b.placed || a.notSpoken != b.notSpoken || a.uncertain != b.uncertain || a.start_s != b.start_s ||
      a.end_s != b.end_s || a.words.size() != b.words.size())
    return false;
  for (size_t i = 0; i < a.words.size(); ++i)
    if (a.words[i].placed != b.words[i].placed || a.words[i].start_s != b.words[i].start_s ||
        a.words[i].end_s != b.words[i].end_s)
      return false;
  return true;
}

FollowEdit Refused(int line, const std::string& why) {
  FollowEdit edit;
  edit.line = line;
  edit.refusal = why;
  return edit;
}

}  // namespace

double EpisodeTimeOfSlowedPlay(double rangeStart_s, double elapsed_s, double speed) {
  // Ten seconds of sound at speed 0.5 from 30 s reach 35 s; a speed of 0 or less counts as 1.
  return rangeStart_s + elapsed_s * (speed > 0 ? speed : 1.0);
}

ScriptFollow::ScriptFollow(WordTimes times, double episode_s) : m_times(std::move(times)), m_episode_s(episode_s) {
  Reindex();
}

void ScriptFollow::Reindex() {
  // LitAt searches this list by halving, which needs it sorted by start. Lines with equal starts
  // keep their script order.
  m_placed.clear();
  for (size_t i = 0; i < m_times.lines.size(); ++i)
    if (m_times.lines[i].placed) m_placed.push_back(int(i));
  // Aligned lines follow each other in time; a hand-edited file may not.
  std::stable_sort(m_placed.begin(), m_placed.end(),
                   [this](int a, int b) { return m_times.lines[size_t(a)].start_s < m_times.lines[size_t(b)].start_s; });
}

WordRef ScriptFollow::LitAt(double t_s) const {
  const auto after = std::upper_bound(m_placed.begin(), m_placed.end(), t_s, [this](double t, int i) {
    return t < m_times.lines[size_t(i)].start_s;
  });
  if (after == m_placed.begin()) return {};
  const int index = *(after - 1);
  const TimedLine& line = m_times.lines[size_t(index)];
  // With lines at 1 to 2 s and 3 to 4 s, 2.5 s gives the first line without a word and 4 s gives
  // none.
  if (t_s >= line.end_s) return after == m_placed.end() ? WordRef{} : WordRef{index, -1};
  WordRef lit{index, -1};
  for (size_t w = 0; w < line.words.size(); ++w)
    if (line.words[w].placed && line.words[w].start_s <= t_s) lit.word = int(w);
  return lit;
}

std::optional<double> ScriptFollow::PlayStart(WordRef ref) const {
  if (!ValidLine(ref.line) || !m_times.lines[size_t(ref.line)].placed) return std::nullopt;
  const TimedLine& line = m_times.lines[size_t(ref.line)];
  double start = line.start_s;
  // Each found word before the asked one moves the start to its end, so a word without times
  // starts there. A word index of -1 skips the loop and gives the line's start.
  for (int w = 0; w < int(line.words.size()) && w <= ref.word; ++w) {
    const TimedWord& word = line.words[size_t(w)];
    if (word.placed) start = w == ref.word ? word.start_s : word.end_s;
  }
  return start;
}

std::optional<TimeRange> ScriptFollow::RangeOfWords(WordRef from, WordRef to) const {
  if (to.line < from.line || (to.line == from.line && to.word < from.word)) std::swap(from, to);
  const std::optional<double> start = PlayStart(from);
  if (!start || !ValidLine(to.line) || !m_times.lines[size_t(to.line)].placed) return std::nullopt;
  // The last word ends where it ends, or, not found, where the next found word starts.
  const TimedLine& line = m_times.lines[size_t(to.line)];
  // Stays the line's end when to.word is out of range, or when neither that word nor one after it
  // was found.
  double end = line.end_s;
  if (to.word >= 0 && size_t(to.word) < line.words.size()) {
    if (line.words[size_t(to.word)].placed) {
      end = line.words[size_t(to.word)].end_s;
    } else {
      for (size_t w = size_t(to.word) + 1; w < line.words.size(); ++w)
        if (line.words[w].placed) {
          end = line.words[w].start_s;
          break;
        }
    }
  }
  if (end <= *start) return std::nullopt;
  return TimeRange{*start, end};
}

// Neighbours are sought in script order, skipping lines without times, and not in the time order
// of m_placed. Without a neighbour the bounds are 0 and the episode's end, or no limit when its
// length is 0 or less.
TimeRange ScriptFollow::Room(int line) const {
  TimeRange room{0, m_episode_s > 0 ? m_episode_s : std::numeric_limits<double>::max()};
  for (int i = line - 1; i >= 0; --i)
    if (m_times.lines[size_t(i)].placed) {
      room.start_s = m_times.lines[size_t(i)].end_s;
      break;
    }
  for (size_t i = size_t(line) + 1; i < m_times.lines.size(); ++i)
    if (m_times.lines[i].placed) {
      room.end_s = m_times.lines[i].start_s;
      break;
    }
  return room;
}

FollowEdit ScriptFollow::MoveLineStart(int line, double t_s) {
  if (!ValidLine(line) || !m_times.lines[size_t(line)].placed || !std::isfinite(t_s))
    return Refused(line, "the line has no times to move");
  TimedLine after = m_times.lines[size_t(line)];
  // The max keeps the bounds in order, which std::clamp requires, even when the neighbour leaves
  // no room; the next test then refuses. For a line at 5 to 6 s after one ending at 4.8 s, a drag
  // to 4 gives 4.8 and a drag to 7 gives 5.98.
  const double start = std::clamp(t_s, Room(line).start_s, std::max(Room(line).start_s, after.end_s - kShortest_s));
  if (start > after.end_s - kShortest_s) return Refused(line, "no room before the line's end");
  StretchLine(after, start, after.end_s);
  return Commit(line, std::move(after));
}

FollowEdit ScriptFollow::MoveLineEnd(int line, double t_s) {
  if (!ValidLine(line) || !m_times.lines[size_t(line)].placed || !std::isfinite(t_s))
    return Refused(line, "the line has no times to move");
  TimedLine after = m_times.lines[size_t(line)];
  // The min keeps the bounds in order when the room is too short; the next test then refuses.
  const double end = std::clamp(t_s, std::min(Room(line).end_s, after.start_s + kShortest_s), Room(line).end_s);
  if (end < after.start_s + kShortest_s) return Refused(line, "no room after the line's start");
  StretchLine(after, after.start_s, end);
  return Commit(line, std::move(after));
}

FollowEdit ScriptFollow::MoveWordStart(WordRef ref, double t_s) {
  if (!ValidLine(ref.line)) return Refused(ref.line, "no such word");
  TimedLine after = m_times.lines[size_t(ref.line)];
  if (ref.word < 0 || size_t(ref.word) >= after.words.size() || !after.words[size_t(ref.word)].placed ||
      !std::isfinite(t_s))
    return Refused(ref.line, "the word has no times to move");
  double lower = after.start_s;
  for (int w = ref.word - 1; w >= 0; --w)
    if (after.words[size_t(w)].placed) {
      lower = after.words[size_t(w)].end_s;
      break;
    }
  TimedWord& word = after.words[size_t(ref.word)];
  const double upper = word.end_s - kShortest_s;
  // Tested before the clamp, which needs its lower bound not above its upper one.
  if (upper < lower) return Refused(ref.line, "no room for the word");
  word.start_s = std::clamp(t_s, lower, upper);
  after.uncertain = false;
  return Commit(ref.line, std::move(after));
}

FollowEdit ScriptFollow::MoveWordEnd(WordRef ref, double t_s) {
  if (!ValidLine(ref.line)) return Refused(ref.line, "no such word");
  TimedLine after = m_times.lines[size_t(ref.line)];
  if (ref.word < 0 || size_t(ref.word) >= after.words.size() || !after.words[size_t(ref.word)].placed ||
      !std::isfinite(t_s))
    return Refused(ref.line, "the word has no times to move");
  double upper = after.end_s;
  for (size_t w = size_t(ref.word) + 1; w < after.words.size(); ++w)
    if (after.words[w].placed) {
      upper = after.words[w].start_s;
      break;
    }
  TimedWord& word = after.words[size_t(ref.word)];
  const double lower = word.start_s + kShortest_s;
  if (upper < lower) return Refused(ref.line, "no room for the word");
  word.end_s = std::clamp(t_s, lower, upper);
  after.uncertain = false;
  return Commit(ref.line, std::move(after));
}

FollowEdit ScriptFollow::MarkNotSpoken(int line) {
  if (!ValidLine(line)) return Refused(line, "no such line");
  TimedLine after = m_times.lines[size_t(line)];
  if (after.notSpoken) return Refused(line, "already not spoken");
  after.placed = after.uncertain = false;
  after.notSpoken = true;
  // The old times survive only in the undo step that Commit stores.
  after.start_s = after.end_s = 0;
  for (TimedWord& w : after.words) {
    w.placed = false;
    w.start_s = w.end_s = 0;
  }
  return Commit(line, std::move(after));
}

FollowEdit ScriptFollow::PlaceLine(int line, double start_s, double end_s) {
  if (!ValidLine(line)) return Refused(line, "no such line");
  if (m_times.lines[size_t(line)].placed) return Refused(line, "the line is placed already");
  if (!std::isfinite(start_s) || !std::isfinite(end_s)) return Refused(line, "not a time");
  const TimeRange room = Room(line);
  if (room.end_s < room.start_s) return Refused(line, "the lines around it overlap");
  // The ends may come in either order: in a room of 10 to 12 s, a drag from 13 back to 11 gives 11
  // to 12.
  const double start = std::clamp(std::min(start_s, end_s), room.start_s, room.end_s);
  const double end = std::clamp(std::max(start_s, end_s), room.start_s, room.end_s);
  if (end - start < kShortest_s) return Refused(line, "no room between the lines around it");
  TimedLine after = m_times.lines[size_t(line)];
  after.placed = true;
  after.notSpoken = after.uncertain = false;
  after.start_s = start;
  after.end_s = end;
  ShareByLength(after);
  return Commit(line, std::move(after));
}

FollowEdit ScriptFollow::Commit(int line, TimedLine after) {
  if (SameTimes(after, m_times.lines[size_t(line)])) return Refused(line, "nothing to change");
  // The step keeps both whole versions of the line, and the old one must be copied while the list
  // still holds it.
  Step step{line, m_times.lines[size_t(line)], std::move(after)};
  FollowEdit edit = Apply(step, true);
  m_undo.push_back(std::move(step));
  // Redo steps hold whole lines from before this edit, so replaying one could overwrite it.
  m_redo.clear();
  return edit;
}

// Swaps a whole line without touching the histories, which Commit, Undo and Redo keep themselves.
FollowEdit ScriptFollow::Apply(const Step& step, bool forward) {
  const TimedLine& from = forward ? step.before : step.after;
  const TimedLine& to = forward ? step.after : step.before;
  m_times.lines[size_t(step.line)] = to;
  Reindex();
  FollowEdit edit;
  edit.changed = true;
  edit.line = step.line;
  edit.scriptLine = to.line;
  edit.before = RangeOf(from);
  edit.after = RangeOf(to);
  return edit;
}

FollowEdit ScriptFollow::Undo() {
  if (m_undo.empty()) return {};
  Step step = std::move(m_undo.back());
  m_undo.pop_back();
  // Steps are undone last first, so the line being replaced is the one in step.after.
  FollowEdit edit = Apply(step, false);
  m_redo.push_back(std::move(step));
  return edit;
}

FollowEdit ScriptFollow::Redo() {
  if (m_redo.empty()) return {};
  Step step = std::move(m_redo.back());
  m_redo.pop_back();
  FollowEdit edit = Apply(step, true);
  m_undo.push_back(std::move(step));
  return edit;
}

}  // namespace kivrel
