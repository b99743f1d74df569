// What the window tests share: a fresh MyFrame per test with scripted answers
// to its questions, event helpers, the log lines, and small sound files.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame_ids.h"
#include "app/frame_sound.h"
#include "app/my_frame.h"
#include "app/window_prompter.h"
#include "canvas/my_canvas_panel.h"
#include "session/command_guard.h"
#include "support/wav_fixture.h"

namespace kivrel_test {

// Answers the window's questions from a script.
class ScriptedWindowPrompter : public kivrel::WindowPrompter {
 public:
  std::deque<std::optional<std::string>> files;  // answers to the open dialog
  int openDialogs = 0;
  std::vector<std::pair<std::string, std::string>> messages;  // message boxes shown: caption, text
  kivrel::ScriptedPrompter questions;

  kivrel::PromptAnswer AskYesNo(const std::string& c, const std::string& m, bool withCancel) override {
    return questions.AskYesNo(c, m, withCancel);
  }
  std::optional<std::string> AskText(const std::string& c, const std::string& m, const std::string& i) override {
    return questions.AskText(c, m, i);
  }
  std::string lastWildcard;  // the open dialog's filters
  std::optional<std::string> AskOpenFile(const std::string&, const std::string& wildcard) override {
    ++openDialogs;
    lastWildcard = wildcard;
    if (files.empty()) return std::nullopt;
    std::optional<std::string> answer = files.front();
    files.pop_front();
    return answer;
  }
  std::deque<std::optional<std::string>> saveFiles;  // answers to the save dialog
  std::optional<std::string> AskSaveFile(const std::string&, const std::string&, const std::string&) override {
    return Next(saveFiles);
  }
  std::deque<std::optional<std::string>> folders;  // answers to the folder dialog
  std::vector<std::string> folderDefaults;          // where each folder dialog started
  std::optional<std::string> AskFolder(const std::string&, const std::string& initial) override {
    folderDefaults.push_back(initial);
    return Next(folders);
  }
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers) {
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowMessage(const std::string& caption, const std::string& message) override {
    messages.emplace_back(caption, message);
  }
};

// What the main loop would do: pending events, the toolkit's own events, and
// idle time (when lines logged on other threads reach the log target).
inline void Pump(int rounds = 3) {
  for (int i = 0; i < rounds; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
  }
}

// Pumps until `done` holds or the time is up; false on timeout.
inline bool PumpUntil(const std::function<bool()>& done, double seconds = 120) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump(1);
    wxMilliSleep(5);
  }
  return true;
}

#ifdef KIVREL_CLI
// What `kivrel-cli ARGS` prints on its standard output (ARGS quoted by the caller).
inline std::string RunCli(const std::string& args) {
  const std::string command = "'" KIVREL_CLI "' " + args;
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}
#endif

// The memo file as the companion program reads it: one JSON line per memo.
inline std::vector<std::string> MemosAsRead(const std::string& wmo) {
  std::vector<std::string> memos;
#ifdef KIVREL_CLI
  std::istringstream lines(RunCli("memos '" + wmo + "' --json 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("{\"number\":", 0) == 0) memos.push_back(line);
#endif
  return memos;
}

inline std::string SamplePath() { return std::string(KIVREL_SAMPLE_DIR) + "/sample.wav"; }

// A harmonic tone as a canonical WAV file.
inline std::string WriteTone(const std::string& path, int samples, int rate, double hz = 150) {
  WavSpec spec;
  spec.sampleRate = uint32_t(rate);
  EXPECT_TRUE(WriteFile(path, MakeWavBytes(spec, HarmonicTone(samples, rate, hz))));
  return path;
}

// The settings file of the window (the test program points XDG_CONFIG_HOME
// at a folder of its own).
inline std::string SettingsFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  return std::string(config ? config : "/nonexistent") + "/kivrel/kivrel.conf";
}

// The window's canvases, by what they show.
inline constexpr auto kImageCanvas = kivrel::MyFrame::CanvasRole::kImage;
inline constexpr auto kStretchCanvas = kivrel::MyFrame::CanvasRole::kStretch;
inline constexpr auto kTakeImageCanvas = kivrel::MyFrame::CanvasRole::kTakeImage;
inline constexpr auto kTakeStretchCanvas = kivrel::MyFrame::CanvasRole::kTakeStretch;
inline constexpr auto kEpisodeStripCanvas = kivrel::MyFrame::CanvasRole::kEpisodeStrip;
inline constexpr auto kBlockStripCanvas = kivrel::MyFrame::CanvasRole::kBlockStrip;

// A control of `frame` found by its name, as a learner finds it by what it
// is; a missing or mistyped control ends the test program with its name.
template <class T>
T& ControlOf(const wxWindow* frame, const char* name) {
  T* control = dynamic_cast<T*>(wxWindow::FindWindowByName(name, const_cast<wxWindow*>(frame)));
  if (!control) {
    ADD_FAILURE() << "no control named \"" << name << "\" of the expected kind";
    std::fprintf(stderr, "no control named \"%s\" of the expected kind\n", name);
    std::abort();
  }
  return *control;
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from a first run: what an earlier test's window
    // remembered must not leak into this one.
    std::remove(SettingsFile().c_str());
    MakeWindow();
  }
  void MakeWindow() {
    frame = new kivrel::MyFrame("Kivrel");
    auto scripted = std::make_unique<ScriptedWindowPrompter>();
    prompter = scripted.get();
    frame->SetPrompter(std::move(scripted));
    frame->Show(true);
    Pump();
    frame->StartWithFile("");
    Pump();
  }
  // The window goes without a word, as when the program is killed: no
  // question, nothing saved, whatever it left on disk stays. A fresh window
  // (with a fresh script of answers) takes its place.
  void WindowGoesAndAnotherComes() {
    frame->Destroy();
    Pump();
    MakeWindow();
  }

  void TearDown() override {
    frame->Close(true);
    Pump();
  }

  // Log lines without their time stamps.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    const wxListBox& log = Control<wxListBox>("log");
    for (unsigned i = 0; i < log.GetCount(); ++i) {
      const std::string line(log.GetString(i).utf8_str());
      const size_t colon = line.find(": ");
      lines.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
    }
    return lines;
  }
  // The lines logged since `from`.
  std::vector<std::string> LogSince(size_t from) const {
    std::vector<std::string> all = Log();
    return std::vector<std::string>(all.begin() + std::min(from, all.size()), all.end());
  }
  size_t LogCount() const { return Control<wxListBox>("log").GetCount(); }
  bool Logged(const std::string& text) const {
    for (const std::string& line : Log())
      if (line == text) return true;
    return false;
  }

  void Button(int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    frame->ProcessWindowEvent(event);
    Pump();
  }
  void Menu(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    frame->ProcessWindowEvent(event);
    Pump();
  }

  template <class T>
  T& Control(const char* name) const {
    return ControlOf<T>(frame, name);
  }
  kivrel::myCanvasPanel& Canvas(kivrel::MyFrame::CanvasRole role) const { return frame->Canvas(role); }
  // What the learner does with the controls: types into a field (and presses
  // Enter), chooses an entry of a list, ticks or clears a box. Each control
  // sends its own event, as it does under the learner's hand.
  void Type(const char* name, const std::string& text) {
    Control<wxTextCtrl>(name).SetValue(wxString::FromUTF8(text.c_str()));
    Pump(1);
  }
  void TypeAndEnter(const char* name, const std::string& text) {
    wxTextCtrl& field = Control<wxTextCtrl>(name);
    field.SetValue(wxString::FromUTF8(text.c_str()));
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field.GetId());
    enter.SetEventObject(&field);
    enter.SetString(field.GetValue());
    field.ProcessWindowEvent(enter);
    Pump();
  }
  void Choose(const char* name, int entry) {
    wxChoice& choice = Control<wxChoice>(name);
    ASSERT_LT(unsigned(entry), choice.GetCount()) << name;
    choice.SetSelection(entry);
    wxCommandEvent event(wxEVT_CHOICE, choice.GetId());
    event.SetEventObject(&choice);
    event.SetInt(entry);
    event.SetString(choice.GetString(unsigned(entry)));
    choice.ProcessWindowEvent(event);
    Pump();
  }
  void ChooseText(const char* name, const std::string& text) {
    const int entry = Control<wxChoice>(name).FindString(wxString::FromUTF8(text.c_str()));
    ASSERT_NE(entry, wxNOT_FOUND) << name << ": " << text;
    Choose(name, entry);
  }
  void Tick(const char* name, bool on) {
    wxCheckBox& box = Control<wxCheckBox>(name);
    box.SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box.GetId());
    event.SetEventObject(&box);
    event.SetInt(on ? 1 : 0);
    box.ProcessWindowEvent(event);
    Pump();
  }
  // Puts `block` in force as a memo's parameter block is put when the memo
  // is shown: validated, applied, or refused with its line in the log.
  void UseParameterBlock(const std::string& block) {
    frame->ApplyParameterText(block);
    Pump();
  }
  bool Busy(unsigned flags) const { return (frame->Busy() & flags) != 0; }
  // Shows memo `memoNo` as the canvases' "show memo" request does.
  void ShowMemoByRequest(int memoNo) {
    kivrel::CanvasRequest request{};
    request.command = kivrel::WindowCommand::kShowMemo;
    request.memoNo = memoNo;
    frame->RunCommand(request);
    Pump();
  }
  // Gives `command` as a canvas's popup menu gives it, through the window's
  // command table and its guard: for memo `memoNo`, its item `itemNo`, or the
  // priority `priority`. Pumps nothing: what follows sees the command's start.
  void CanvasAsks(kivrel::WindowCommand command, int memoNo = -1, int itemNo = 0, int priority = 0) {
    kivrel::CanvasRequest request{};
    request.command = command;
    request.memoNo = memoNo;
    request.itemNo = itemNo;
    request.priority = priority;
    frame->RunCommand(request);
  }
  // Adds a memo at (x, y) of the picture as the canvas's "add memo" popup
  // does once its text is typed: a new memo when none is shown, else an item.
  void AddMemoByRequest(int x, int y, const std::string& text) {
    kivrel::CanvasRequest request{};
    request.command = kivrel::WindowCommand::kAddMemo;
    request.x = x;
    request.y = y;
    request.text = text;
    frame->RunCommand(request);
    Pump();
  }
  // Whether the menu item `id` can be chosen now, as the menu bar shows it
  // once the window has updated its items.
  bool MenuItemEnabled(int id) {
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_NE(bar, nullptr);
    wxMenuItem* item = bar ? bar->FindItem(id) : nullptr;
    EXPECT_NE(item, nullptr) << id;
    return item && item->IsEnabled();
  }

  // Records a take with the "&録音" button, lets it finish, and returns the
  // name selected in the take list ("" when none).
  std::string RecordTakeWithButton() {
    const wxChoice& takes = Control<wxChoice>("takes");
    const unsigned before = takes.GetCount();
    Button(kivrel::kIdRec);
    kivrel::Recorder& recorder = frame->Sound().Record();
    // The file-backed device may complete a short take within the button's
    // own events; then the take is already listed.
    EXPECT_TRUE(recorder.SoundFile() || takes.GetCount() > before);
    EXPECT_TRUE(PumpUntil([&] { return recorder.SoundFile() == nullptr || recorder.SoundFile()->IsStopped(); }, 30));
    if (recorder.SoundFile()) recorder.OnRecordStreamTimer();
    const int selection = takes.GetSelection();
    return selection == wxNOT_FOUND ? "" : std::string(takes.GetString(unsigned(selection)).utf8_str());
  }

  // Presses Cancel on the calculation's progress dialog, as the learner would.
  void PressProgressCancel() {
    ASSERT_NE(frame->ProgressDialog(), nullptr);
    wxWindow* cancel = wxWindow::FindWindowById(wxID_CANCEL, frame->ProgressDialog());
    ASSERT_NE(cancel, nullptr);
    wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
    press.SetEventObject(cancel);
    cancel->ProcessWindowEvent(press);
  }

  // Opens `path` as a dropped or recent file is opened.
  void Open(const std::string& path) {
    frame->OpenPath(path);
    Pump();
  }
  // Opens through the open dialog, answered with `path`.
  void OpenThroughDialog(const std::string& path) {
    prompter->files.push_back(path);
    Menu(kivrel::kIdOpenMenu);
  }

  kivrel::MyFrame* frame = nullptr;
  ScriptedWindowPrompter* prompter = nullptr;
};

}  // namespace kivrel_test
