// The log panel: time-stamped lines, levels, scrolling, lines from other
// threads, the file mirror, and a window that goes away.
#include <wx/filename.h>
#include <wx/listbox.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <thread>

#include "app/lbox_logger.h"
#include "frame_fixture.h"

using namespace kivrel;
using namespace kivrel_test;

namespace {

using LogPanel = FrameTest;

TEST_F(LogPanel, LinesCarryATimeStampAndTheLevelPrefix) {
  // The text is passed through "%s" so that a percent sign in it could never be taken as a format.
  wxLogMessage("%s", wxString::FromUTF8("データを再描画しました。"));
  wxLogError("Can't create thread!");
  wxLogWarning("watch out");
  wxLogStatus("quit to save");
  wxLogTrace("kivrel", "not for the learner");
  // Five calls but four lines: wxWidgets drops a trace message whose mask has not been enabled.
  ASSERT_EQ(LogCount(), 4u);
  // regex_match has to cover the whole line, so the stamp must stand at the very start. Log() is
  // compared below without stamps.
  const std::regex stamped(R"(^\d\d:\d\d:\d\d: .*)");
  for (unsigned i = 0; i < 4; ++i)
    EXPECT_TRUE(std::regex_match(std::string(frame->m_lboxLog->GetString(i).utf8_str()), stamped)) << i;
  EXPECT_EQ(Log(), (std::vector<std::string>{"データを再描画しました。", "Error: Can't create thread!",
                                             "Warning: watch out", "quit to save"}));
}

TEST_F(LogPanel, NewestLineStaysInView) {
  // Far more lines than the box can show, with indices 0 to 299. With 12 rows per page, a top row
  // of 287 is enough to count the last line as visible.
  for (int i = 0; i < 300; ++i) wxLogMessage("line %d", i);
  wxListBox* box = frame->m_lboxLog;
  ASSERT_EQ(box->GetCount(), 300u);
  // GTK scrolls once the list has been laid out again, which may take a few rounds.
  auto lastLineVisible = [&] { return box->GetTopItem() + std::max(box->GetCountPerPage(), 1) >= 299; };
  EXPECT_TRUE(PumpUntil(lastLineVisible, 10)) << "top " << box->GetTopItem() << ", per page "
                                                << box->GetCountPerPage();
}

TEST_F(LogPanel, LinesFromOtherThreadsArriveOnTheMainThread) {
  std::thread worker([] {
    wxLogMessage("%s", wxString::FromUTF8("メモ の内容が不正です。"));
  });
  // The worker is joined before the main loop runs, so logging from a thread must not wait for the
  // main thread. wxWidgets holds such messages back until the main thread delivers them.
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return LogCount() == 1; }, 10));
  EXPECT_EQ(Log(), std::vector<std::string>{"メモ の内容が不正です。"});
}

// A window whose log goes to a new file at `path` (named by the environment).
MyFrame* FrameLoggingTo(const std::string& path) {
  // Lines left by an earlier run would spoil the callers' line counts.
  std::remove(path.c_str());
  // Set only while the constructor runs, which is when the path has to be picked up. Unsetting it
  // afterwards keeps later windows from writing to the same file.
  wxSetEnv("KIVREL_LOG_FILE", wxString::FromUTF8(path.c_str()));
  auto* frame = new MyFrame("Kivrel");
  wxUnsetEnv("KIVREL_LOG_FILE");
  return frame;
}

TEST(LogMirror, EveryLineAlsoGoesToTheFileNamedByTheEnvironment) {
  const std::string path = TempPath("mirror.log");
  MyFrame* frame = FrameLoggingTo(path);
  wxLogMessage("%s", wxString::FromUTF8("パラメータを表示します。"));
  wxLogMessage("Process launched.\n");
  wxLogError("internal error, something wrong!");
  // Copied now because the list box dies with the frame, while the file is read only after that.
  std::vector<std::string> shown;
  for (unsigned i = 0; i < frame->m_lboxLog->GetCount(); ++i)
    shown.push_back(std::string(frame->m_lboxLog->GetString(i).utf8_str()));
  // Destroy() only schedules the deletion of a frame; Pump() lets it happen, so the file is read
  // once the window is gone.
  frame->Destroy();
  Pump();

  std::ifstream in(path);
  std::vector<std::string> mirrored;
  for (std::string line; std::getline(in, line);) mirrored.push_back(line);
  ASSERT_EQ(mirrored.size(), 3u) << ::testing::PrintToString(mirrored);
  // The file's lines carry the whole date: "2024-05-01 21:07:33 +0900 text".
  auto text = [](const std::string& line) { return line.substr(line.find(": ") + 2); };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(mirrored[i]);
    // The stamp takes 26 characters: date 10, time 8, zone 5 and three spaces. The check also
    // keeps the indices and substr(26) below in range.
    ASSERT_GT(mirrored[i].size(), 26u);
    EXPECT_TRUE(std::isdigit((unsigned char)mirrored[i][0]) && mirrored[i][4] == '-' && mirrored[i][7] == '-' &&
                mirrored[i][10] == ' ' && mirrored[i][13] == ':' && mirrored[i][19] == ' ');
  }
  // The two stamps differ, so only the messages are compared. In the list line the first ": " ends
  // the stamp, since the colons inside the time have no space after them.
  EXPECT_EQ(mirrored[0].substr(26), text(shown[0]));
  EXPECT_EQ(mirrored[1].substr(26), "Process launched.");  // the line break stays out of the file
  EXPECT_EQ(mirrored[2].substr(26), "Error: internal error, something wrong!");
}

// A long session's log: the list box keeps the latest lines, the file all.
TEST(LogMirror, TheListShowsTheLatestLinesAndTheFileKeepsThemAll) {
  const std::string path = TempPath("long.log");
  MyFrame* frame = FrameLoggingTo(path);
  const unsigned total = LboxLogger::kLinesShown + LboxLogger::kLinesDropped + 1;
  for (unsigned i = 0; i < total; ++i) wxLogMessage("line %u", i);
  wxListBox* box = frame->m_lboxLog;
  const unsigned shown = box->GetCount();
  EXPECT_EQ(shown, LboxLogger::kLinesShown + 1);
  auto text = [&](unsigned i) { return std::string(box->GetString(i).utf8_str()); };
  EXPECT_NE(text(shown - 1).find(": line " + std::to_string(total - 1)), std::string::npos) << text(shown - 1);
  EXPECT_NE(text(0).find(": line " + std::to_string(LboxLogger::kLinesDropped)), std::string::npos) << text(0);
  frame->Destroy();
  Pump();
  std::ifstream in(path);
  unsigned mirrored = 0;
  // Adds 1 for each line that matches. The file's stamp ends in a space rather than a colon, hence
  // " line " here and ": line " for the list.
  for (std::string line; std::getline(in, line);) mirrored += line.find(" line ") != std::string::npos;
  EXPECT_EQ(mirrored, total);
}

TEST(LogMirror, WithoutAChoiceTheLogGoesToTheStateFolder) {
  // The test program points XDG_STATE_HOME at a folder of its own.
  const char* state = std::getenv("XDG_STATE_HOME");
  ASSERT_NE(state, nullptr);
  const std::string path = std::string(state) + "/kivrel/kivrel.log";
  // Only the first line is read below, so the file must not begin with an older session.
  std::remove(path.c_str());
  auto* frame = new MyFrame("Kivrel");
  wxLogMessage("%s", wxString::FromUTF8("状態フォルダへの記録"));
  frame->Destroy();
  Pump();
  std::ifstream in(path);
  std::string line;
  ASSERT_TRUE(std::getline(in, line)) << path;
  EXPECT_NE(line.find("状態フォルダへの記録"), std::string::npos) << line;
}

TEST(LogTarget, LoggingAfterTheWindowIsGoneReachesNoListBox) {
  // Kept to show that the window installs its own log target and that its destruction puts this
  // one back.
  wxLog* before = wxLog::GetActiveTarget();
  auto* frame = new MyFrame("Kivrel");
  EXPECT_NE(wxLog::GetActiveTarget(), before);
  frame->Destroy();
  Pump();
  EXPECT_EQ(wxLog::GetActiveTarget(), before);
  wxLogMessage("after the window");  // must not touch the destroyed list box
  SUCCEED();
}

TEST(LogTarget, FormatIsTheLocaleTimeThenTheMessage) {
  // The time of day for 0 depends on the time zone, so only the ending is compared. ": x\ny" is
  // five characters long, so a greater length proves that a time precedes it. The line break
  // inside the message is kept.
  const wxString line = LboxLogger::FormatLine(0, "x\ny");
  EXPECT_TRUE(line.EndsWith(": x\ny"));
  EXPECT_GT(line.length(), 5u);
}

}  // namespace
