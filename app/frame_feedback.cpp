// Practice feedback in the window: the pace the model plays at, and how
// close the chosen take comes to the model's melody and rhythm.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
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

void MyFrame::ScoreTake(const std::string& name, const std::string& takePath) {
  m_takeComparison = TakeComparison();
  if (m_takeScores) m_takeScores->SetLabel("");
  if (m_canvasPanel) m_canvasPanel->SetMelodyOverlay({});
  if (!m_wavePara || !m_wavePara->IsLoaded() || !m_workPara || !m_workPara->HasArrays()) return;

  // The model is the stretch the take was recorded against: the selected
  // range of the sound's panel, or its whole span.
  const std::vector<double>& span = m_workPara->m_spanSamples;
  const int spanLength = std::min<int>(m_workPara->m_spanLength, int(span.size()));
  PlayRange range = m_frameSound ? m_frameSound->SelectedRange(WavePanel::kSound) : PlayRange();
  if (range.length <= 0 || range.start < 0 || range.end() > spanLength) range = {0, spanLength};
  std::vector<float> model(size_t(range.length));
  for (int i = 0; i < range.length; ++i) model[size_t(i)] = float(span[size_t(range.start + i)] / 32768.0);

  SoundData take;
  std::string error;
  if (!ReadSoundFile(takePath, &take, &error)) {
    wxLogMessage("%s", U("cannot score " + name + ": " + error));
    return;
  }
  m_takeComparison = CompareTakeSamples(model, m_wavePara->m_sampleRate, MixToMono(take), take.sampleRate);
  const TakeComparison& r = m_takeComparison;
  if (!r.ok) {
    wxLogMessage("%s", U("cannot score " + name + ": " + r.error));
    return;
  }
  // The melodies over the model's picture, placed by sample within the span.
  myCanvasPanel::MelodyOverlay overlay;
  const double rate = m_wavePara->m_sampleRate;
  auto across = [&](double seconds) { return (range.start + seconds * rate) / std::max(1, spanLength); };
  for (const AlignedPoint& p : r.aligned) {
    overlay.position.push_back(across(p.modelSeconds));
    overlay.model.push_back(p.modelSemitones);
    overlay.take.push_back(p.takeSemitones);
  }
  for (const auto& [from, to] : r.parted) overlay.parted.emplace_back(across(from), across(to));
  if (m_canvasPanel) m_canvasPanel->SetMelodyOverlay(std::move(overlay));

  char line[200];
  std::snprintf(line, sizeof line, "intonation %.0f  timing %.0f", r.intonation, r.timing);
  if (m_takeScores) m_takeScores->SetLabel(U(line));
  std::snprintf(line, sizeof line, "%s: intonation %.0f, timing %.0f (%.1f of the model's %.1f voiced seconds compared)",
                name.c_str(), r.intonation, r.timing, r.comparedSeconds, r.modelVoicedSeconds);
  wxLogMessage("%s", U(line));
  for (const auto& [from, to] : r.parted) {
    std::snprintf(line, sizeof line, "  the melodies part at %.2f-%.2f s", (range.start + from * rate) / rate,
                  (range.start + to * rate) / rate);
    wxLogMessage("%s", U(line));
  }
  if (r.intonation >= kPassingScore && r.timing >= kPassingScore && m_currentMemo != -1) {
    wxLogMessage("%s", U("  close to the model: \"&合格\" (F12) lowers this memo's priority"));
    if (wxWindow* pass = FindWindow(kIdCheckOk)) pass->SetFocus();
  }
}
