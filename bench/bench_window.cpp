// The window as the learner waits for it, in the real MyFrame under a display
// (run under xvfb-run; sound through the file-backed ALSA device of
// dev/common.sh, or none):
//   - "&時間-周波数表示" to the painted image, a 441,000-sample block of speech,
//     window 1280 x 720, normal and fine mode; and to the start of the play
//     that follows;
//   - opening a one-hour two-channel episode to its first spectrum, and the
//     resident size with it open and its image shown.
// With --use-minutes=N it instead runs N minutes of scripted use (opens,
// calculations, takes, memo tours, the hour episode) and prints the resident
// size every minute.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "analysis/parameter_block.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/frame_ids.h"
#include "app/frame_sound.h"
#include "app/my_app.h"
#include "app/my_frame.h"
#include "app/window_prompter.h"
#include "canvas/my_canvas_panel.h"
#include "hour_file.h"
#include "memos/memo_file.h"
#include "memos/memo_list.h"
#include "sound/playback.h"

// The application object of the bench: prepares the toolkit like Kivrel but
// opens no window of its own.
class BenchApp : public kivrel::MyApp {
 public:
  bool OnInit() override {
    PrepareToolkit();
    return true;
  }
};

namespace {

using Clock = std::chrono::steady_clock;

void Pump(int rounds = 1) {
  for (int i = 0; i < rounds; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
  }
}

bool PumpUntil(const std::function<bool()>& done, double seconds = 120) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > end) return false;
    Pump();
    wxMilliSleep(1);
  }
  return true;
}

long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  return -1;
}

std::string Dir() {
  static const std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "kivrel-bench-window").string();
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate, int channels) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  uint8_t header[44];
  kivrel::FillCanonicalHeader(header, uint32_t(samples.size() * 2), rate, channels);
  std::fwrite(header, 1, 44, f);
  std::fwrite(samples.data(), 2, samples.size(), f);
  return std::fclose(f) == 0;
}

// The bundled speech (mono, 44.1 kHz), read plainly.
std::vector<int16_t> Speech() {
  std::vector<int16_t> samples;
  std::FILE* f = std::fopen((std::string(KIVREL_SAMPLE_DIR) + "/sample.wav").c_str(), "rb");
  if (!f) return samples;
  std::fseek(f, 44, SEEK_SET);
  int16_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 2, 4096, f)) > 0) samples.insert(samples.end(), buffer, buffer + n);
  std::fclose(f);
  return samples;
}

// The speech repeated to `seconds`, so that a whole 441,000-sample block is speech.
std::string SpeechFile(int seconds) {
  const std::string path = Dir() + "/speech-" + std::to_string(seconds) + "s.wav";
  const std::vector<int16_t> speech = Speech();
  std::vector<int16_t> all;
  while (all.size() < size_t(seconds) * 44100u) all.insert(all.end(), speech.begin(), speech.end());
  all.resize(size_t(seconds) * 44100u);
  WriteWav(path, all, 44100, 1);
  return path;
}

using kivrel_bench::HourFile;

// Reads the file once so that its pages are in the cache.
void Warm(const std::string& path) {
  std::vector<char> buffer(1 << 20);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  while (std::fread(buffer.data(), 1, buffer.size(), f) > 0) {
  }
  std::fclose(f);
}

// Answers every question with "yes" (a take is deleted when asked), opens nothing.
class QuietPrompter : public kivrel::WindowPrompter {
 public:
  kivrel::PromptAnswer AskYesNo(const std::string&, const std::string&, bool) override {
    return kivrel::PromptAnswer::kYes;
  }
  std::optional<std::string> AskText(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> AskOpenFile(const std::string&, const std::string&) override { return std::nullopt; }
  std::optional<std::string> AskSaveFile(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> AskFolder(const std::string&, const std::string&) override { return std::nullopt; }
  void ShowMessage(const std::string&, const std::string&) override {}
};

kivrel::MyFrame* NewFrame() {
  auto* frame = new kivrel::MyFrame("Kivrel");
  frame->SetPrompter(std::make_unique<QuietPrompter>());
  frame->SetSize(1280, 720);
  frame->Show(true);
  Pump(3);
  frame->StartWithFile("");
  Pump(3);
  return frame;
}

void CloseFrame(kivrel::MyFrame* frame) {
  frame->Close(true);
  Pump(3);
}

// A control of the window, found by name as a learner finds it by its place.
template <class T>
T* Named(kivrel::MyFrame* frame, const char* name) {
  return dynamic_cast<T*>(wxWindow::FindWindowByName(name, frame));
}

void Open(kivrel::MyFrame* frame, const std::string& path) {
  frame->OpenPath(path);
}

bool Playing(kivrel::MyFrame* frame) {
  kivrel::Playback& playback = frame->Sound().Play();
  return playback.Sound() && playback.Sound()->IsPlaying();
}

// One calculation from the command to the painted image; returns seconds to
// the image and (through `toPlay`) to the play that follows, -1 when none.
// The image is on screen when the canvas has painted it: the first paint once
// the calculation is over, plus what one paint of the canvas takes.
double TimeFrequencyOnce(kivrel::MyFrame* frame, double* toPlay) {
  const auto began = Clock::now();
  auto since = [&] { return std::chrono::duration<double>(Clock::now() - began).count(); };
  double paintedAt = -1;
  bool started = false;
  auto watch = [&](wxPaintEvent& event) {
    if (started && paintedAt < 0 && !frame->IsCalculationRunning()) paintedAt = since();
    event.Skip();
  };
  frame->Canvas(kivrel::MyFrame::CanvasRole::kImage).Bind(wxEVT_PAINT, watch);
  frame->ShowTimeFrequency();
  started = true;
  PumpUntil([&] { return !frame->IsCalculationRunning(); });
  frame->Canvas(kivrel::MyFrame::CanvasRole::kImage).Update();
  if (paintedAt < 0) paintedAt = since();
  frame->Canvas(kivrel::MyFrame::CanvasRole::kImage).Unbind(wxEVT_PAINT, watch);
  frame->Canvas(kivrel::MyFrame::CanvasRole::kImage).Refresh();
  const auto paintBegan = Clock::now();
  frame->Canvas(kivrel::MyFrame::CanvasRole::kImage).Update();
  const double image = paintedAt + std::chrono::duration<double>(Clock::now() - paintBegan).count();
  if (toPlay) {
    *toPlay = -1;
    if (PumpUntil([&] { return Playing(frame); }, 2))
      *toPlay = std::chrono::duration<double>(Clock::now() - began).count();
  }
  frame->StopPlayback();
  Pump(2);
  return image;
}

// range(0): 0 normal mode, 1 fine mode.
void BM_WindowTimeFrequency(benchmark::State& state) {
  static const std::string speech = SpeechFile(20);
  kivrel::MyFrame* frame = NewFrame();
  Open(frame, speech);
  Pump(3);
  if (state.range(0) != 0) frame->ChangeSenseMode(kivrel::kSenseFine);
  // The play that follows the image goes to the sound device.
  Named<wxCheckBox>(frame, "mute")->SetValue(false);
  double play = 0, best = 1e9;
  int played = 0;
  TimeFrequencyOnce(frame, nullptr);  // fonts, pools and the worker threads in place
  for (auto _ : state) {
    double toPlay = -1;
    const double seconds = TimeFrequencyOnce(frame, &toPlay);
    best = std::min(best, seconds);
    state.SetIterationTime(seconds);
    if (toPlay >= 0) {
      play += toPlay;
      ++played;
    }
  }
  const wxSize canvas = frame->Canvas(kivrel::MyFrame::CanvasRole::kImage).GetClientSize();
  state.counters["best_ms"] = 1000 * best;
  state.counters["frames"] = frame->SoundWork()->m_frameCount;
  state.counters["canvas_w"] = canvas.x;
  state.counters["canvas_h"] = canvas.y;
  if (played > 0) state.counters["to_play_ms"] = 1000 * play / played;
  state.counters["rss_MB"] = double(StatusKb("VmRSS:")) / 1024;
  CloseFrame(frame);
}
BENCHMARK(BM_WindowTimeFrequency)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Opening the one-hour episode (in the page cache) to its first spectrum on
// screen; then its image, and the resident size with both shown.
void BM_OpenHourEpisode(benchmark::State& state) {
  const std::string& hour = HourFile();
  Warm(hour);
  const std::string small = SpeechFile(20);
  kivrel::MyFrame* frame = NewFrame();
  long openKb = 0, imageKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Open(frame, small);
    Pump(3);
    state.ResumeTiming();
    const auto began = Clock::now();
    Open(frame, hour);
    Pump(1);
    frame->Canvas(kivrel::MyFrame::CanvasRole::kImage).Update();
    frame->Canvas(kivrel::MyFrame::CanvasRole::kStretch).Update();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    state.PauseTiming();
    Pump(3);
    openKb = StatusKb("VmRSS:");
    TimeFrequencyOnce(frame, nullptr);
    imageKb = StatusKb("VmRSS:");
    state.ResumeTiming();
  }
  state.counters["rss_open_MB"] = double(openKb) / 1024;
  state.counters["rss_image_MB"] = double(imageKb) / 1024;
  state.counters["samples"] = frame->SoundAnalysis()->m_totalSamples;
  CloseFrame(frame);
}
BENCHMARK(BM_OpenHourEpisode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- The scripted use ----

kivrel::Memo MakeMemo(const std::string& title, float xRatio, int priority) {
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

std::string EpisodeWithMemos(int seconds) {
  const std::string wav = SpeechFile(seconds);
  kivrel::MemoList memos;
  memos.Append(MakeMemo("first", 0.2f, 0));
  memos.Append(MakeMemo("second", 0.5f, 1));
  memos.Append(MakeMemo("third", 0.8f, 2));
  const std::string bytes = kivrel::SerializeMemoFile(memos);
  const std::string wmo = wav.substr(0, wav.size() - 4) + ".wmo";
  std::ofstream(wmo, std::ios::binary) << bytes;
  return wav;
}

void Press(kivrel::MyFrame* frame, wxEventType type, int id) {
  wxCommandEvent event(type, id);
  frame->ProcessWindowEvent(event);
  Pump(2);
}

void RecordTake(kivrel::MyFrame* frame) {
  kivrel::Recorder& recorder = frame->Sound().Record();
  Press(frame, wxEVT_BUTTON, kivrel::kIdRec);
  PumpUntil([&] { return recorder.SoundFile() == nullptr || recorder.SoundFile()->IsStopped(); }, 30);
  if (recorder.SoundFile()) recorder.OnRecordStreamTimer();
  Pump(2);
}

int RunUse(double minutes) {
  const std::string episode = EpisodeWithMemos(120);
  const std::string shortEpisode = EpisodeWithMemos(30);
  const std::string& hour = HourFile();
  Warm(hour);
  kivrel::MyFrame* frame = NewFrame();
  const auto began = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - began).count(); };
  std::printf("minute  rss_MB  hwm_MB  rounds\n");
  long firstMinuteKb = -1, lastKb = 0;
  int rounds = 0, nextMinute = 1;
  while (elapsed() < minutes * 60) {
    const int r = rounds++;
    Open(frame, r % 2 ? shortEpisode : episode);
    Pump(3);
    frame->ChangeSenseMode(r % 3 == 2 ? kivrel::kSenseFine : kivrel::kSenseNormal);
    TimeFrequencyOnce(frame, nullptr);
    frame->ShowMemo(r % 3);
    Pump(3);
    Named<wxChoice>(frame, "method")->SetSelection(r % 3);
    RecordTake(frame);
    // A take's own image.
    frame->ShowTakeTimeFrequency();
    PumpUntil([&] { return !frame->IsCalculationRunning(); });
    frame->StopPlayback();
    // A memo tour that calculates and plays each memo.
    Named<wxChoice>(frame, "tourMode")->SetSelection(0);
    Press(frame, wxEVT_BUTTON, kivrel::kIdMemoTour);
    PumpUntil([&] { return !(frame->Busy() & kivrel::kBusyTouring); }, 120);
    frame->StopPlayback();
    // The take goes again, as a learner clears out takes that failed.
    if (Named<wxChoice>(frame, "takes")->GetSelection() != wxNOT_FOUND) Press(frame, wxEVT_BUTTON, kivrel::kIdRecDel);
    if (r % 4 == 3) {
      Open(frame, hour);
      Pump(3);
      // Always the same mode here, so that the samples below compare like
      // with like (a fine-mode image holds more of the analysis's scratch).
      frame->ChangeSenseMode(kivrel::kSenseNormal);
      TimeFrequencyOnce(frame, nullptr);
    }
    Pump(3);
    // Sampled at the same point of every fourth round, with the hour episode
    // open and its image shown; the peak is the minute's own.
    if (r % 4 != 3) continue;
    while (elapsed() >= nextMinute * 60.0) {
      lastKb = StatusKb("VmRSS:");
      if (nextMinute == 1) firstMinuteKb = lastKb;
      std::printf("%6d  %6.1f  %6.1f  %6d\n", nextMinute, lastKb / 1024.0, StatusKb("VmHWM:") / 1024.0, rounds);
      std::fflush(stdout);
      std::ofstream("/proc/self/clear_refs") << "5";
      ++nextMinute;
    }
  }
  std::printf("after the first minute %.1f MB, at the end %.1f MB (%+.1f %%), %d rounds\n", firstMinuteKb / 1024.0,
              lastKb / 1024.0, firstMinuteKb > 0 ? 100.0 * (lastKb - firstMinuteKb) / firstMinuteKb : 0.0, rounds);
  // What the last round did, as the log shows it.
  const unsigned lines = Named<wxListBox>(frame, "log")->GetCount();
  for (unsigned i = lines > 30 ? lines - 30 : 0; i < lines; ++i)
    std::printf("  log: %s\n", static_cast<const char*>(Named<wxListBox>(frame, "log")->GetString(i).utf8_str()));
  CloseFrame(frame);
  return 0;
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
  double useMinutes = 0;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--use-minutes=", 14) == 0)
      useMinutes = std::atof(argv[i] + 14);
    else
      rest.push_back(argv[i]);
  }
  int restCount = int(rest.size());
  // Settings, takes and the log go to a folder of the bench's own.
  const std::string home = Dir() + "/home";
  std::filesystem::create_directories(home);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
    ::setenv(name, (home + "/" + name).c_str(), 1);
  benchmark::Initialize(&restCount, rest.data());
  kivrel::MyApp::PrepareEnvironment();  // as the program does
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "cannot start the toolkit (no display? run under xvfb-run)\n");
    return 1;
  }
  if (!wxTheApp->CallOnInit()) return 1;
  delete wxLog::SetActiveTarget(new wxLogStderr);
  wxEventLoop loop;
  wxEventLoopBase::SetActive(&loop);
  int result = 0;
  if (useMinutes > 0)
    result = RunUse(useMinutes);
  else
    benchmark::RunSpecifiedBenchmarks();
  wxEventLoopBase::SetActive(nullptr);
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
