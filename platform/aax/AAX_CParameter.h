// A host parameter of real type T with its taper and display delegates.
#pragma once

#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "AAX_IController.h"
#include "AAX_IDisplayDelegate.h"
#include "AAX_IParameter.h"
#include "AAX_ITaperDelegate.h"

// Keeps the real value in an atomic so it can be read and written from several threads without a
// lock. It converts to and from the host's normalized range through the taper delegate and to and
// from text through the display delegate.
template <typename T> class AAX_CParameter : public AAX_IParameter {
public:
  // Both delegates are cloned, so the caller's may be temporaries. The default goes through
  // ConstrainRealValue, which needs mTaper already built: members initialise in declaration order,
  // and mTaper is declared before mDefault, so reordering those fields would break this.
  AAX_CParameter(const char* identifier, const char* name, T defaultValue, const AAX_ITaperDelegate<T>& taper,
                 const AAX_IDisplayDelegate<T>& display, bool automatable)
      : mIdentifier(identifier), mName(name), mTaper(taper.Clone()), mDisplay(display.Clone()),
        mAutomatable(automatable), mDefault(mTaper->ConstrainRealValue(defaultValue)), mValue(mDefault) {}

  AAX_CParamID Identifier() const override { return mIdentifier.c_str(); }
  const char* Name() const override { return mName.c_str(); }
  bool Automatable() const override { return mAutomatable; }
  int32_t GetNumberOfSteps() const override { return mNumSteps; }
  void SetNumberOfSteps(int32_t steps) { mNumSteps = steps; }

  T GetValue() const { return mValue.load(std::memory_order_relaxed); }
  T GetDefaultValue() const { return mDefault; }

  double GetNormalizedValue() const override { return mTaper->RealToNormalized(GetValue()); }
  double GetNormalizedDefaultValue() const override { return mTaper->RealToNormalized(mDefault); }

  void SetNormalizedValue(double normalizedValue) override {
    if (std::isnan(normalizedValue))
      return;
    UpdateNormalizedValue(normalizedValue);
    // Posts the value read back after the taper round trip, not the raw argument, so the host sees
    // what was actually stored.
    if (AAX_IAutomationDelegate* automation = mAutomation.load(std::memory_order_relaxed))
      automation->PostSetValueRequest(Identifier(), GetNormalizedValue());
  }

  void UpdateNormalizedValue(double normalizedValue) override {
    // A NaN is dropped, keeping the previous value.
    if (std::isnan(normalizedValue))
      return;
    mValue.store(mTaper->NormalizedToReal(normalizedValue), std::memory_order_relaxed);
  }

  bool GetValueString(int32_t maxNumChars, std::string* text) const override {
    return mDisplay->ValueToString(GetValue(), maxNumChars, text);
  }

  bool GetStringFromNormalizedValue(double normalizedValue, int32_t maxNumChars,
                                    std::string* text) const override {
    if (std::isnan(normalizedValue))
      return false;
    return mDisplay->ValueToString(mTaper->NormalizedToReal(normalizedValue), maxNumChars, text);
  }

  bool GetNormalizedValueFromString(const std::string& text, double* normalizedValue) const override {
    T value{};
    // On a text the delegate cannot read, *normalizedValue is left untouched and false is
    // returned.
    if (!mDisplay->StringToValue(text, &value))
      return false;
    *normalizedValue = mTaper->RealToNormalized(value);
    return true;
  }

  void SetAutomationDelegate(AAX_IAutomationDelegate* automation) override {
    mAutomation.store(automation, std::memory_order_relaxed);
  }

private:
  std::string mIdentifier;
  std::string mName;
  std::unique_ptr<AAX_ITaperDelegate<T>> mTaper;
  std::unique_ptr<AAX_IDisplayDelegate<T>> mDisplay;
  bool mAutomatable;
  // Step count used until SetNumberOfSteps changes it.
  int32_t mNumSteps = 128;
  T mDefault;
  std::atomic<T> mValue;
  std::atomic<AAX_IAutomationDelegate*> mAutomation{nullptr};
};
