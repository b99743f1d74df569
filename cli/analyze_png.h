// The time-frequency image of an analysis as a PNG file, drawn by the
// canvas's own procedures: frame, frequency ticks and labels, the grey image
// of the chosen view and the pitch curves when a pitch track was extracted.
#pragma once

#include <string>

namespace kivrel {

class CWavPara;
class CWorkMemory;

// Returns 0 when the file was written, else 1 with the reason in *error. The
// toolkit draws only with an X display: without one the error says so.
int RenderAnalysisPng(const CWorkMemory& work, const CWavPara& wave, bool restoredView, const std::string& path,
                      int width, int height, std::string* error);

}  // namespace kivrel
