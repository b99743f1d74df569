// Any text as an edited parameter block: validation answers with messages and
// leaves the pair usable.
#include <cstdint>
#include <string>

#include "analysis/parameter_block.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"

using namespace kivrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWavPara wave;
  wave.m_sampleRate = 44100;
  wave.m_bitsPerSample = 16;
  wave.m_totalSamples = 40000;
  wave.m_executionSize = 40000;  // keeps every accepted geometry small
  wave.m_analysisInput.assign(40000, 1.0);
  wave.SetDisplayRange(0, 8000, -160, 0);
  CWorkMemory work;
  // The wave takes its span length from this geometry, so an input is given up if the geometry is
  // not accepted.
  if (work.SetGeometry(4096, 40000, 0, 512, 10) != 0) return 0;
  wave.SetSpanLength(work.m_spanLength);
  // The starting pair written as text serves as the reference: a rejected edit must hand back
  // exactly this block.
  const std::string previous = WriteParameterBlock(wave, work, kSenseNormal);
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ValidationOutcome out = ValidateParameters(text, previous, wave, work);
  if (out.messages.empty() || out.block.empty()) __builtin_trap();
  if (out.kind == ValidationOutcome::kRejected && out.block != previous) __builtin_trap();
  // Looked at whatever the outcome, since validation works on this same pair: as long as the
  // arrays exist, the span of their geometry must fit the 40000 samples of the execution size.
  if (work.HasArrays() && SpanLength(work.m_ssftSize, work.m_interval, work.m_frameCount) > wave.m_executionSize)
    __builtin_trap();
  return 0;
}
