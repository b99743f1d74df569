// Memos made in code for the window tests.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "memos/memo_file.h"
#include "memos/memo_list.h"

namespace kivrel_test {

// A memo whose marker sits at `xRatio` of the sound, titled `title`.
inline kivrel::Memo MakeMemo(const std::string& title, float xRatio, int priority) {
  kivrel::Memo memo;
  memo.m_param.m_executionSize = 106496;
  memo.m_marker.m_content = kivrel::kMarkerText;
  memo.m_marker.m_xRatio = xRatio;
  memo.m_marker.SetPriority(priority);
  kivrel::CArchMemo t;
  t.m_content = title;
  t.m_xRatio = 0.1f;
  t.m_yRatio = 0.2f;
  t.m_freq = 6000;
  memo.m_items.push_back(t);
  return memo;
}

// A folder `name` holding talk.wav (a tone of `samples` at 44.1 kHz) and
// talk.wmo with `memos` (none: no memo file), as the learner left them, and
// no recovery copy; returns the sound's path.
inline std::string WriteTalkWithMemos(const std::string& name, int samples, const std::vector<kivrel::Memo>& memos) {
  const std::string dir = TempPath(name);
  ::mkdir(dir.c_str(), 0755);
  WriteTone(dir + "/talk.wav", samples, 44100);
  std::remove((dir + "/talk.wmo~").c_str());
  if (memos.empty()) {
    std::remove((dir + "/talk.wmo").c_str());
  } else {
    kivrel::MemoList list;
    for (const kivrel::Memo& m : memos) list.Append(m);
    std::ofstream(dir + "/talk.wmo", std::ios::binary) << kivrel::SerializeMemoFile(list);
  }
  return dir + "/talk.wav";
}

}  // namespace kivrel_test
