#pragma once
// A plug-in object with VexaTintrel's parameter table whose hooks record what reaches
// them, and whose ProcessBlock doubles its input: out[i] = 2 * in[i].

#include "framework/iplug_vst3.h"
#include "plugin/parameter_table.h"
#include "plugin/tintrel_config.h"
#include "tests/support/recording_editor.h"

#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace Vexa::test {

inline unsigned FlushMode()
{
#if defined(__SSE2__)
  return _mm_getcsr() & 0x8040u;  // flush-to-zero | denormals-are-zero
#else
  return 0;
#endif
}

class RecordingPlug final : public IPlugVST3
{
public:
  struct Block
  {
    std::int32_t frames;
    double* input;
    double* output;
    double thresholdAtCall;  // plain value of parameter 3 when the block ran
    unsigned flushMode;      // FlushMode() inside the hook
  };

  RecordingPlug() : IPlugVST3(kVexaTintrelConfig)
  {
    DefineParameters(*this);
    MakeFactoryPresets(*this);
    blocks.reserve(64);
    changed.reserve(256);
  }

  void PrepareForPlayback() override { ++prepares; }
  void FinishBackgroundWork() override
  {
    ++finishes;
    preparesAtFinish = prepares;
  }
  void ParameterChanged(std::int32_t index) override { changed.push_back(index); }
  void ProcessBlock(double** inputs, double** outputs, std::int32_t frames) override
  {
    blocks.push_back({frames, inputs[0], outputs[0], GetParam(kThreshold)->value, FlushMode()});
    for (std::int32_t i = 0; i < frames; ++i) {
      outputs[0][i] = 2 * inputs[0][i];
    }
  }

  int prepares = 0;
  int finishes = 0;
  int preparesAtFinish = -1;  // prepares when FinishBackgroundWork last ran
  std::vector<std::int32_t> changed;
  std::vector<Block> blocks;
};

}  // namespace Vexa::test
