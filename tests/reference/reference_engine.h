// The analysis written as plainly as possible: one thread, the transform
// building its tables on every call, every loop as the steps read. Slow on
// purpose; the fast engine in analysis/ must give the same values.
#pragma once

namespace kivrel {
class CWavPara;
class CWorkMemory;
}  // namespace kivrel

namespace kivrel::reference {

int Fft(double* real, double* imag, int n, int inverse);
int ApplyWindow(double* samples, int n, int kind);
void PowerAndPhase(const double* real, const double* imag, double* power, double* phase, int n, int* binCount);
void PowerToDb(double* power, double* db, int count);

void RestoreFrame(const double* samples, double* real, double* imag, int N, int n, int lastRow, int firstRow,
                  double* out, int* binCount, double noise, bool fine);
void AnalyseFrame(CWorkMemory& work, const CWavPara& wave, int f);
void ResultsToDb(double* standardPower, double* standardDb, double* restoredPower, double* restoredDb, int count);
void AlignRestoredLevels(const double* standardDb, double* restoredDb, int frameCount, int binCount, bool fine);
void AnalyseSingleFrame(CWorkMemory& work, const CWavPara& wave, int start, bool fine);
void ExtractPitch(CWorkMemory& work, int sampleRate, bool showsRestored);

// Frames [firstFrame, endFrame) of the work memory's span, one after another.
void AnalyseFrames(CWorkMemory& work, const CWavPara& wave, int firstFrame, int endFrame);
// Both results to dB and the restored one aligned, as after a calculation.
void FinishResults(CWorkMemory& work);

}  // namespace kivrel::reference
