// How a canvas reaches the main window: every popup command becomes one call
// on this interface, which the main window implements.
#pragma once

namespace kivrel {

class IProcMemoListener {
 public:
  virtual ~IProcMemoListener() = default;

  // Redraw every canvas after the panels changed size.
  virtual void Redraw() = 0;
  // Show the standard (Hamming window) or the restored result of the last calculation.
  virtual void ShowStandardResult() = 0;
  virtual void ShowRestoredResult() = 0;
  // Compute and show the time-frequency display of the analysed span.
  virtual void ShowTimeFrequency() = 0;
  // Extract the pitch track of the shown result and draw it over the image.
  virtual void ShowPitch() = 0;
};

}  // namespace kivrel
