// Practice feedback in the window: the pace the model plays at, and how
// close the chosen take comes to the model's melody and rhythm.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdio>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/frame_ids.h"
#include "app/frame_sound.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "canvas/my_canvas_panel.h"
#include "practice/sound_data.h"
#include "practice/time_stretch.h"
#include "sound/recording_model.h"

using namespace kivrel;

void MyFrame::AddFeedbackControls(wxWindow* p, wxSizer* playPanel, wxSizer* takeRow) {
  wxArrayString speeds;
  for (double s : kPlaySpeeds) speeds.Add(wxString::Format("%.1f", s));
  m_playSpeedChoice = new wxChoice(p, wxID_ANY, wxDefaultPosition, wxSize(100, -1), speeds);
  m_playSpeedChoice->SetSelection(0);
  m_playSpeedChoice->SetToolTip(U("見本を再生する速さ (声の高さは変わりません)"));
  playPanel->Add(m_playSpeedChoice, 0, wxEXPAND | wxLEFT, 4);
  m_playRepeat = new wxCheckBox(p, wxID_ANY, U("くり返し"));
  m_playRepeat->SetToolTip(U("選んだ範囲を止めるまでくり返し再生します"));
  playPanel->Add(m_playRepeat, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  m_takeScores = new wxStaticText(p, wxID_ANY, "", wxDefaultPosition, wxSize(190, -1));
  m_takeScores->SetToolTip(U("選んだ録音が見本にどれだけ近いか: イントネーションとタイミング (0〜100)"));
  takeRow->Add(m_takeScores, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  auto* plot = new wxPanel(p, wxID_ANY, wxDefaultPosition, wxSize(110, 30));
  plot->SetBackgroundStyle(wxBG_STYLE_PAINT);
  plot->SetToolTip(U("このメモの録音の点数 (録音した順): 橙がイントネーション、水色がタイミング"));
  plot->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintScorePlot(); });
  m_scorePlot = plot;
  takeRow->Add(plot, 0, wxEXPAND | wxTOP | wxBOTTOM, 2);
}

// Intonation (orange) and timing (sky blue) of the memo's takes, oldest on
// the left, 0 at the bottom and 100 at the top; the chosen take is ringed.
void MyFrame::PaintScorePlot() {
  wxAutoBufferedPaintDC dc(m_scorePlot);
  const wxSize size = m_scorePlot->GetClientSize();
  dc.SetBackground(wxBrush(wxColour(24, 24, 32)));
  dc.Clear();
  const std::vector<TakeScorePoint>& scores = m_session.takes.MemoScores();
  if (scores.empty()) return;
  const int n = int(scores.size());
  auto xOf = [&](int i) { return n == 1 ? size.x / 2 : 4 + i * (size.x - 8) / (n - 1); };
  auto yOf = [&](double score) { return int(size.y - 3 - std::clamp(score, 0.0, 100.0) * (size.y - 6) / 100.0); };
  const wxColour colours[2] = {wxColour(255, 127, 0), wxColour(135, 206, 250)};
  for (int which = 0; which < 2; ++which) {
    dc.SetPen(wxPen(colours[which], 1));
    dc.SetBrush(wxBrush(colours[which]));
    for (int i = 0; i < n; ++i) {
      const double v = which == 0 ? scores[size_t(i)].intonation : scores[size_t(i)].timing;
      if (i > 0) {
        const double u = which == 0 ? scores[size_t(i - 1)].intonation : scores[size_t(i - 1)].timing;
        dc.DrawLine(xOf(i - 1), yOf(u), xOf(i), yOf(v));
      }
      dc.DrawCircle(xOf(i), yOf(v), 2);
    }
  }
  dc.SetPen(*wxWHITE_PEN);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  for (int i = 0; i < n; ++i)
    if (scores[size_t(i)].chosen) dc.DrawRectangle(xOf(i) - 4, 1, 9, size.y - 2);
}

double MyFrame::PlaySpeed() const {
  const int chosen = m_playSpeedChoice ? m_playSpeedChoice->GetSelection() : 0;
  constexpr int count = int(sizeof kPlaySpeeds / sizeof kPlaySpeeds[0]);
  return chosen >= 0 && chosen < count ? kPlaySpeeds[chosen] : 1.0;
}

void MyFrame::SetPlaySpeed(double speed) {
  if (!m_playSpeedChoice) return;
  constexpr int count = int(sizeof kPlaySpeeds / sizeof kPlaySpeeds[0]);
  for (int i = 0; i < count; ++i)
    if (std::abs(kPlaySpeeds[i] - speed) < 1e-6) m_playSpeedChoice->SetSelection(i);
}

// The chosen take is scored against the model it was recorded beside, and
// every take of the memo with it, on a thread of its own: the window stays
// responsive, and a result that arrives after the learner moved on is dropped.
void MyFrame::ScoreTake(const std::string& name, const std::string& takePath) {
  if (!m_wavePara || !m_wavePara->IsLoaded() || !m_workPara || !m_workPara->HasArrays()) {
    m_session.takes.ForgetScores();
    ShowTakeScores();
    return;
  }

  // The model is the stretch the take was recorded against: the selected
  // range of the sound's panel, or its whole span.
  const int spanLength = std::min<int>(m_workPara->m_spanLength, int(m_workPara->m_spanSamples.size()));
  PlayRange range = m_frameSound ? m_frameSound->SelectedRange(WavePanel::kSound) : PlayRange();
  if (range.length <= 0 || range.start < 0 || range.end() > spanLength) range = {0, spanLength};
  const ModelStretch model{(long long)m_wavePara->m_startPos + m_wavePara->m_spanOffset + range.start, range.length};
  m_scoredRange = range;

  // The memo's takes come from the memo itself, in recording order.
  std::vector<std::string> paths;
  const int position = m_currentMemo >= 0 ? m_memos.FindItemList(m_currentMemo) : -1;
  if (position >= 0)
    for (const std::string& take : TakesOfMemo(m_memos.At(size_t(position)))) paths.push_back(TakePath(m_basePath, take));
  // A take just recorded is scored before it is noted in its memo: it is the newest.
  if (std::find(paths.begin(), paths.end(), takePath) == paths.end()) paths.push_back(takePath);
  ScoringJob job = m_session.takes.StartScoring(m_filePath, model, name, takePath, std::move(paths));
  ShowTakeScores();  // nothing of an earlier take stays on show meanwhile
  WaitForScoring();
  m_scoring = std::thread([this, job = std::move(job)] {
    ScoringResult result = ScoreTakes(job);
    CallAfter([this, result = std::move(result)]() mutable {
      if (m_session.takes.Accept(std::move(result))) ShowTakeScores();
    });
  });
}

void MyFrame::WaitForScoring() {
  if (m_scoring.joinable()) m_scoring.join();
}

// The label, the plot, the melodies over the picture and the log lines of the
// scores the take list holds (none: all cleared).
void MyFrame::ShowTakeScores() {
  const TakeList& takes = m_session.takes;
  const TakeComparison& r = takes.ChosenComparison();
  if (m_takeScores) m_takeScores->SetLabel("");
  if (m_scorePlot) m_scorePlot->Refresh();
  if (takes.ScoredName().empty()) {
    if (m_canvasPanel) m_canvasPanel->SetMelodyOverlay({});
    return;
  }
  const std::string& name = takes.ScoredName();
  if (!r.ok) {
    wxLogMessage("%s", U(name + " を採点できません: " + r.error));
    return;
  }
  const PlayRange range = m_scoredRange;
  const int spanLength = std::max(1, m_workPara ? m_workPara->m_spanLength : 1);
  // The melodies over the model's picture, placed by sample within the span.
  myCanvasPanel::MelodyOverlay overlay;
  const double rate = m_wavePara->m_sampleRate;
  auto across = [&](double seconds) { return (range.start + seconds * rate) / spanLength; };
  for (const AlignedPoint& p : r.aligned) {
    overlay.position.push_back(across(p.modelSeconds));
    overlay.model.push_back(p.modelSemitones);
    overlay.take.push_back(p.takeSemitones);
  }
  for (const auto& [from, to] : r.parted) overlay.parted.emplace_back(across(from), across(to));
  if (m_canvasPanel) m_canvasPanel->SetMelodyOverlay(std::move(overlay));

  char line[200];
  std::snprintf(line, sizeof line, "イントネーション %.0f  タイミング %.0f", r.intonation, r.timing);
  if (m_takeScores) m_takeScores->SetLabel(U(line));
  std::snprintf(line, sizeof line, "%s: イントネーション %.0f、タイミング %.0f (見本の有声 %.1f 秒のうち %.1f 秒を比較)",
                name.c_str(), r.intonation, r.timing, r.modelVoicedSeconds, r.comparedSeconds);
  wxLogMessage("%s", U(line));
  for (const auto& [from, to] : r.parted) {
    std::snprintf(line, sizeof line, "  %.2f〜%.2f 秒で旋律が見本から離れています", (range.start + from * rate) / rate,
                  (range.start + to * rate) / rate);
    wxLogMessage("%s", U(line));
  }
  if (r.intonation >= kPassingScore && r.timing >= kPassingScore && m_currentMemo != -1) {
    wxLogMessage("%s", U("  見本に近い録音です。「&合格」(F12) でこのメモの優先度を下げられます"));
    if (wxWindow* pass = FindWindow(kIdCheckOk)) pass->SetFocus();
  }
}
