// A module whose description fails, for the host's handling of a registration that does not succeed.
#include "AAX_ICollection.h"
#include "AAX_IEffectDescriptor.h"
#include "AAX_Registration.h"

AAX_Result DescribeEffects(AAX_ICollection* collection) {
  if (AAX_IEffectDescriptor* descriptor = collection->NewDescriptor())
    descriptor->AddName("Broken");
  return AAX_ERROR_INVALID_ARGUMENT;
}
