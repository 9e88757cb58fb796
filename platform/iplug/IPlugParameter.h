// One parameter of a plug-in: its definition, its current value and how that value is shown.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace iplug {

class IParam {
public:
  enum EParamType { kTypeNone, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };
  // Unit codes as the host formats know them; this system uses only the custom one.
  enum EParamUnit { kUnitCustom = 21 };
  enum EFlags { kFlagsNone = 0, kFlagCannotAutomate = 0x1, kFlagStepped = 0x2 };

  // How normalised 0..1 values spread over the range.
  struct Shape {
    virtual ~Shape() = default;
    virtual Shape* Clone() const = 0;
    virtual double NormalizedToValue(double normalized, const IParam& param) const = 0;
    virtual double ValueToNormalized(double value, const IParam& param) const = 0;
  };

  struct ShapeLinear : Shape {
    Shape* Clone() const override { return new ShapeLinear(*this); }
    double NormalizedToValue(double normalized, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;
  };

  using DisplayFunc = std::function<void(double value, std::string& display)>;

  // The blank parameter: no kind, empty name, value 0, range 0..1, step 1, not stepped.
  IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Definitions. Each sets the kind unless one is set already, and the value to the constrained default.
  void InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                  const char* label = "", int flags = kFlagsNone, const char* group = "",
                  const Shape& shape = ShapeLinear(), EParamUnit unit = kUnitCustom,
                  DisplayFunc displayFunc = nullptr);
  // A double definition over the same bounds with step 1, stepped, linear, custom unit.
  void InitInt(const char* name, int defaultValue, int minValue, int maxValue, const char* label = "",
               int flags = kFlagsNone, const char* group = "");
  // Appends one {value, text} pair to the display texts.
  void SetDisplayText(double value, const char* text);

  // Stepped parameters go to the nearest whole step (halves away from zero), then every value is
  // clamped to the range. A value that is not a number is returned unchanged: Set refuses it.
  double Constrain(double value) const;

  // The current value in the parameter's own units; one atomic load.
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  bool Bool() const { return Value() >= 0.5; }
  int Int() const;
  double GetNormalized() const { return ToNormalized(Value()); }

  // Stores the constrained value with one atomic exchange. A value that is not a number is
  // refused: the parameter keeps its value and the call returns false.
  bool Set(double value);
  bool SetNormalized(double normalized);
  void SetToDefault() { Set(mDefault); }

  // Between the parameter's units and the normalised 0..1 range, through its shape; the result is
  // constrained. A value that is not a number comes back unchanged.
  double ToNormalized(double value) const;
  double FromNormalized(double normalized) const;

  // The value as shown in the editor: the display text for the value when it has one, otherwise the
  // number with the decimals the step needs ("%d" when it needs none). A zero never shows a minus sign.
  void GetDisplay(std::string& display, bool withDisplayText = true) const;
  void GetDisplay(double value, bool normalized, std::string& display, bool withDisplayText = true) const;
  // As GetDisplay, followed by a blank and the label when no display text was used and the label is set.
  void GetDisplayWithLabel(std::string& display, bool withDisplayText = true) const;
  void GetDisplayWithLabel(double value, bool normalized, std::string& display,
                           bool withDisplayText = true) const;

  EParamType Type() const { return mType; }
  const char* GetName() const { return mName.c_str(); }
  const char* GetLabel() const { return mLabel.c_str(); }
  const char* GetGroup() const { return mGroup.c_str(); }
  EParamUnit Unit() const { return mUnit; }
  int GetFlags() const { return mFlags; }
  bool GetCanAutomate() const { return !(mFlags & kFlagCannotAutomate); }
  bool GetStepped() const { return mFlags & kFlagStepped; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(mDefault) : mDefault; }
  int GetDisplayPrecision() const { return mDisplayPrecision; }
  bool HasDisplayFunc() const { return bool(mDisplayFunc); }

  int NDisplayTexts() const { return int(mDisplayTexts.size()); }
  // The text for a value, or null when the value has none.
  const char* GetDisplayText(double value) const;
  const char* GetDisplayTextAtIdx(int index, double* value = nullptr) const;
  // The value whose display text is the given text; false when there is none.
  bool MapDisplayText(const char* text, double* value) const;

private:
  struct DisplayText {
    double value;
    std::string text;
  };

  EParamType mType = kTypeNone;
  EParamUnit mUnit = kUnitCustom;
  std::string mName;
  std::string mLabel;
  std::string mGroup;
  int mFlags = kFlagsNone;
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDisplayPrecision = 0;
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunc;
  std::vector<DisplayText> mDisplayTexts;
  std::atomic<double> mValue{0.0};
};

} // namespace iplug
