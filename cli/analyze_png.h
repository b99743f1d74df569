// The time-frequency image of an analysis as a PNG file: frame, frequency
// ticks and labels, the grey image of the chosen view and the pitch curves
// when a pitch track was extracted. The same picture as the window's canvas
// (the same pixel arithmetic, drawn the way the toolkit draws it), rendered
// off-screen with cairo and pango: no display and no toolkit needed.
#pragma once

#include <string>

namespace kivrel {

class CWavPara;
class CWorkMemory;

// Returns 0 when the file was written ("-" is standard output), else 1 with
// the reason in *error.
int RenderAnalysisPng(const CWorkMemory& work, const CWavPara& wave, bool restoredView, const std::string& path,
                      int width, int height, std::string* error);

}  // namespace kivrel
