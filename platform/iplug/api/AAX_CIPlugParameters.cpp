/*
 * Runs the host's render call over the context pointers from instancesBegin up to instancesEnd,
 * letting each framework instance process its own context.
 */
#include "AAX_CIPlugParameters.h"

namespace iplug {

void AAX_CIPlugParameters::StaticRenderAudio(AAX_SRenderContext* const instancesBegin[],
                                             const void* instancesEnd) {
  if (!instancesBegin)
    return;
  // instancesEnd is an address just past the last context pointer.
  for (AAX_SRenderContext* const* walk = instancesBegin; walk < instancesEnd; ++walk) {
    AAX_SRenderContext* context = *walk;
    if (!context || !context->effect)
      continue;
    if (auto* instance = dynamic_cast<AAX_CIPlugParameters*>(context->effect))
      instance->RenderAudio(context);
  }
}

} // namespace iplug
