// How a parameter maps its real values onto the host's normalised 0..1 and back.
#pragma once

#include <algorithm>
#include <cmath>

template <typename T> class AAX_ITaperDelegate {
public:
  virtual ~AAX_ITaperDelegate() = default;
  virtual AAX_ITaperDelegate* Clone() const = 0;
  virtual T GetMinimumValue() const = 0;
  virtual T GetMaximumValue() const = 0;
  virtual T ConstrainRealValue(T value) const = 0;
  // The normalised value is clamped to 0..1 first; callers never pass a value that is not a number.
  virtual T NormalizedToReal(double normalizedValue) const = 0;
  virtual double RealToNormalized(T realValue) const = 0;
};

// Straight line from minimum to maximum. A real precision above 0 rounds real values to that many
// parts of one unit (1: whole numbers), halves away from zero.
template <typename T, int RealPrecision = 1000>
class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T> {
public:
  AAX_CLinearTaperDelegate(T minValue = 0, T maxValue = 1)
      : mMin(std::min(minValue, maxValue)), mMax(std::max(minValue, maxValue)) {}

  AAX_CLinearTaperDelegate* Clone() const override { return new AAX_CLinearTaperDelegate(*this); }
  T GetMinimumValue() const override { return mMin; }
  T GetMaximumValue() const override { return mMax; }

  T ConstrainRealValue(T value) const override {
    if constexpr (RealPrecision > 0) {
      value = T(std::round(double(value) * RealPrecision) / RealPrecision);
    }
    return std::clamp(value, mMin, mMax);
  }

  T NormalizedToReal(double normalizedValue) const override {
    normalizedValue = std::clamp(normalizedValue, 0.0, 1.0);
    const double real = normalizedValue * (double(mMax) - double(mMin)) + double(mMin);
    if constexpr (RealPrecision > 0) {
      return ConstrainRealValue(T(std::round(real * RealPrecision) / RealPrecision));
    } else {
      return ConstrainRealValue(T(real));
    }
  }

  double RealToNormalized(T realValue) const override {
    if (mMax == mMin)
      return 0.0;
    realValue = ConstrainRealValue(realValue);
    return (double(realValue) - double(mMin)) / (double(mMax) - double(mMin));
  }

private:
  T mMin;
  T mMax;
};

// Two states: below one half is false, from one half on true.
template <typename T> class AAX_CBinaryTaperDelegate : public AAX_ITaperDelegate<T> {
public:
  AAX_CBinaryTaperDelegate* Clone() const override { return new AAX_CBinaryTaperDelegate(*this); }
  T GetMinimumValue() const override { return false; }
  T GetMaximumValue() const override { return true; }
  T ConstrainRealValue(T value) const override { return value; }
  T NormalizedToReal(double normalizedValue) const override { return normalizedValue >= 0.5; }
  double RealToNormalized(T realValue) const override { return realValue ? 1.0 : 0.0; }
};
