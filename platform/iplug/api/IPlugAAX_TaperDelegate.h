// A host taper that follows a framework parameter's own normalisation.
#pragma once

#include "AAX_ITaperDelegate.h"
#include "IPlugParameter.h"

namespace iplug {

template <typename T> class AAX_CIPlugTaperDelegate : public AAX_ITaperDelegate<T> {
public:
  // The parameter outlives the taper: both belong to the same instance.
  explicit AAX_CIPlugTaperDelegate(const IParam& param) : mParam(&param) {}

  AAX_CIPlugTaperDelegate* Clone() const override { return new AAX_CIPlugTaperDelegate(*this); }
  T GetMinimumValue() const override { return T(mParam->GetMin()); }
  T GetMaximumValue() const override { return T(mParam->GetMax()); }
  T ConstrainRealValue(T value) const override { return T(mParam->Constrain(double(value))); }
  T NormalizedToReal(double normalizedValue) const override {
    return T(mParam->FromNormalized(normalizedValue));
  }
  double RealToNormalized(T realValue) const override { return mParam->ToNormalized(double(realValue)); }

private:
  const IParam* mParam;
};

} // namespace iplug
