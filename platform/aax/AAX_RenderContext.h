// What the host hands a component's native render procedure for one instance and one block.
#pragma once

#include "AAX.h"

class AAX_IEffectParameters;

struct AAX_SRenderContext {
  AAX_IEffectParameters* effect = nullptr;  // the instance whose audio this is
  const void* const* inputs = nullptr;      // numInputs channel pointers: float, or double when sampleBits is 64
  void* const* outputs = nullptr;           // numOutputs channel pointers, same sample type
  int32_t numInputs = 0;
  int32_t numOutputs = 0;
  int32_t bufferLength = 0;  // frames in this block
  int32_t sampleBits = 32;   // 32: float samples (the host format); 64: double samples
  int64_t samplePosition = 0;  // transport position of the block's first frame
  double tempo = 120.0;        // transport tempo, beats per minute
  AAX_CBoolean isPlaying = 0;  // transport running
};

// The host calls the procedure with a range of instances' contexts.
using AAX_CProcessProc = void (*)(AAX_SRenderContext* const instancesBegin[], const void* instancesEnd);
