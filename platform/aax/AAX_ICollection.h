// The description of a whole module: its effects and package; implemented by the host.
#pragma once

#include "AAX.h"

class AAX_IEffectDescriptor;

class AAX_ICollection {
public:
  virtual ~AAX_ICollection() = default;
  // A new effect descriptor owned by this collection, or null.
  virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
  virtual AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) = 0;
  virtual AAX_Result SetManufacturerName(const char* name) = 0;
  virtual AAX_Result AddPackageName(const char* name) = 0;
  virtual AAX_Result SetPackageVersion(uint32_t version) = 0;
};
