// Pitch extraction over a finished time-frequency result.
#pragma once

namespace kivrel {

class CWorkMemory;

// Scale of the pitch track the canvas draws.
constexpr double kPitchScaleTopHz = 800.0;
constexpr double kPitchScaleBottomHz = 0.0;

// Fills m_pitchHz, m_pitchLevel, m_frameLevel and m_pitchHarmonicLevel from
// m_standardDb and m_restoredDb. showsRestored selects the harmonic rule of
// the view the canvas shows.
void ExtractPitch(CWorkMemory& work, int sampleRate, bool showsRestored);

}  // namespace kivrel
