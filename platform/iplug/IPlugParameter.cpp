/*
 * Defines a parameter's range, value and text. The Init methods fix the bounds, step, shape and
 * display precision. Constrain snaps and clamps every value before it is stored, and conversions
 * to and from 0..1 pass through the shape and then Constrain. GetDisplay prefers a display
 * function, then a matching display text, then a formatted number.
 */
#include "IPlugParameter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "IPlugConstants.h"

namespace iplug {

namespace {

std::string LimitedText(const char* text) {
  std::string limited(text ? text : "");
  if (limited.size() > size_t(kMaxParamTextLength))
    limited.resize(size_t(kMaxParamTextLength));
  return limited;
}

// The decimals a step needs to become a whole number, at most 6.
int DecimalsForStep(double step) {
  int decimals = 0;
  double scaled = std::fabs(step);
  // Multiplies by ten until the value is whole within a relative tolerance. For example, 0.25
  // becomes 2.5 and then 25, giving 2. A whole step gives 0, and 1/3 stops at 6.
  while (decimals < 6 && std::fabs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, scaled)) {
    scaled *= 10.0;
    ++decimals;
  }
  return decimals;
}

// "-0.0" and "-0" show as "0.0" and "0".
void DropMinusOfZero(std::string& text) {
  // Only text made of minus signs, zeros and points loses its sign, so "-0.5" keeps it.
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
    text.erase(0, 1);
}

} // namespace

double IParam::ShapeLinear::NormalizedToValue(double normalized, const IParam& param) const {
  return param.GetMin() + normalized * (param.GetMax() - param.GetMin());
}

double IParam::ShapeLinear::ValueToNormalized(double value, const IParam& param) const {
  if (param.GetRange() == 0.0)
    return 0.0;
  return (value - param.GetMin()) / (param.GetMax() - param.GetMin());
}

IParam::IParam() : mShape(std::make_unique<ShapeLinear>()) {}

void IParam::InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                        const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit,
                        DisplayFunc displayFunc) {
  if (mType == kTypeNone)
    mType = kTypeDouble;
  mName = LimitedText(name);
  mLabel = LimitedText(label);
  mGroup = LimitedText(group);
  mFlags = flags;
  mUnit = unit;
  mStep = step;
  mMin = minValue;
  // Keeps the range at least one step wide; for example, min 5, max 5 and step 1 give 5..6.
  mMax = std::max(maxValue, minValue + step);
  mShape.reset(shape.Clone());
  mDisplayFunc = std::move(displayFunc);
  mDisplayPrecision = DecimalsForStep(step);
  // The default is constrained with the bounds, step and flags stored above, so it must come after
  // them.
  mDefault = Constrain(defaultValue);
  Set(mDefault);
}

void IParam::InitInt(const char* name, int defaultValue, int minValue, int maxValue, const char* label,
                     int flags, const char* group) {
  if (mType == kTypeNone)
    mType = kTypeInt;
  // Adds kFlagStepped so values snap to whole numbers. mType is already kTypeInt, so InitDouble
  // keeps it.
  InitDouble(name, double(defaultValue), double(minValue), double(maxValue), 1.0, label, flags | kFlagStepped,
             group, ShapeLinear(), kUnitCustom, nullptr);
}

void IParam::SetDisplayText(double value, const char* text) {
  mDisplayTexts.push_back({value, LimitedText(text)});
}

double IParam::Constrain(double value) const {
  if (std::isnan(value))
    return value;
  if (GetStepped() && mStep > 0.0)
    value = std::round(value / mStep) * mStep; // std::round takes halves away from zero
  return std::clamp(value, mMin, mMax);
}

int IParam::Int() const {
  // Values are constrained and never NaN; the clamp keeps the conversion defined for any range.
  return int(std::clamp(Value(), double(INT_MIN), double(INT_MAX)));
}

bool IParam::Set(double value) {
  if (std::isnan(value))
    return false;
  mValue.exchange(Constrain(value), std::memory_order_relaxed);
  return true;
}

bool IParam::SetNormalized(double normalized) {
  if (std::isnan(normalized))
    return false;
  return Set(FromNormalized(normalized));
}

double IParam::ToNormalized(double value) const {
  if (std::isnan(value))
    return value;
  return std::clamp(mShape->ValueToNormalized(Constrain(value), *this), 0.0, 1.0);
}

double IParam::FromNormalized(double normalized) const {
  if (std::isnan(normalized))
    return normalized;
  // Clamps the input before the shape and constrains the result after it, so on a stepped 0..4
  // parameter 0.26 gives 1.
  return Constrain(mShape->NormalizedToValue(std::clamp(normalized, 0.0, 1.0), *this));
}

void IParam::GetDisplay(std::string& display, bool withDisplayText) const {
  GetDisplay(Value(), false, display, withDisplayText);
}

void IParam::GetDisplay(double value, bool normalized, std::string& display, bool withDisplayText) const {
  // Converts first, so every path below, the display function included, sees a value in the
  // parameter's units.
  if (normalized)
    value = FromNormalized(value);

  if (mDisplayFunc) {
    mDisplayFunc(value, display);
    return;
  }

  if (withDisplayText) {
    if (const char* text = GetDisplayText(value)) {
      display = text;
      return;
    }
  }

  char buffer[64];
  // A value that is not a number goes through %f and never reaches the int conversion. Whole-step
  // values are clamped into int range and then rounded.
  if (mDisplayPrecision > 0 || std::isnan(value))
    std::snprintf(buffer, sizeof buffer, "%.*f", mDisplayPrecision, value);
  else
    std::snprintf(buffer, sizeof buffer, "%d",
                  int(std::lround(std::clamp(value, double(INT_MIN), double(INT_MAX)))));
  display = buffer;
  DropMinusOfZero(display);
}

void IParam::GetDisplayWithLabel(std::string& display, bool withDisplayText) const {
  GetDisplayWithLabel(Value(), false, display, withDisplayText);
}

void IParam::GetDisplayWithLabel(double value, bool normalized, std::string& display,
                                 bool withDisplayText) const {
  GetDisplay(value, normalized, display, withDisplayText);
  const double shown = normalized ? FromNormalized(value) : value;
  // Repeats GetDisplay's choice: the label is left out only when a display text, not a display
  // function, produced the text.
  const bool usedDisplayText = !mDisplayFunc && withDisplayText && GetDisplayText(shown);
  if (!usedDisplayText && !mLabel.empty()) {
    display += ' ';
    display += mLabel;
  }
}

const char* IParam::GetDisplayText(double value) const {
  // The comparison is exact, and the first entry with an equal value wins.
  for (const DisplayText& entry : mDisplayTexts)
    if (entry.value == value)
      return entry.text.c_str();
  return nullptr;
}

const char* IParam::GetDisplayTextAtIdx(int index, double* value) const {
  if (index < 0 || index >= NDisplayTexts())
    return nullptr;
  const DisplayText& entry = mDisplayTexts[size_t(index)];
  if (value)
    *value = entry.value;
  return entry.text.c_str();
}

bool IParam::MapDisplayText(const char* text, double* value) const {
  if (!text)
    return false;
  for (const DisplayText& entry : mDisplayTexts)
    if (entry.text == text) {
      if (value)
        *value = entry.value;
      return true;
    }
  return false;
}

} // namespace iplug
