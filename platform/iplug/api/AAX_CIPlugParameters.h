// The effect-parameters side of a framework instance, and the native render procedure that every
// component registers.
#pragma once

#include "AAX_CEffectParameters.h"
#include "AAX_RenderContext.h"

namespace iplug {

class AAX_CIPlugParameters : public AAX_CEffectParameters {
public:
  // For each context, finds the instance behind its effect and lets it process the block.
  // Contexts without an effect, or whose effect is not a framework instance, are skipped.
  static void StaticRenderAudio(AAX_SRenderContext* const instancesBegin[], const void* instancesEnd);

protected:
  virtual void RenderAudio(AAX_SRenderContext* context) = 0;
};

} // namespace iplug
