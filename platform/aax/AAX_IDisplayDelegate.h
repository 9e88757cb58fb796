// How a parameter's real value is shown to the host as text, and read back from text.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

template <typename T> class AAX_IDisplayDelegate {
public:
  virtual ~AAX_IDisplayDelegate() = default;
  virtual AAX_IDisplayDelegate* Clone() const = 0;
  virtual bool ValueToString(T value, std::string* text) const = 0;
  // The text cut to at most maxNumChars characters.
  virtual bool ValueToString(T value, int32_t maxNumChars, std::string* text) const {
    if (!ValueToString(value, text))
      return false;
    if (maxNumChars >= 0 && text->size() > size_t(maxNumChars))
      text->resize(size_t(maxNumChars));
    return true;
  }
  // False when the text holds no number (a text that reads as not-a-number included).
  virtual bool StringToValue(const std::string& text, T* value) const = 0;
};

namespace aax_detail {
// A number read from the front of a text; a text that reads as not-a-number is refused.
inline bool ParseNumber(const std::string& text, double* value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(begin, &end);
  if (end == begin || std::isnan(parsed))
    return false;
  *value = parsed;
  return true;
}
} // namespace aax_detail

// The value with Precision decimals, then SpaceAfter blanks. A value that shows as zero shows
// without a minus sign.
template <typename T, int Precision = 2, int SpaceAfter = 0>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
  AAX_CNumberDisplayDelegate* Clone() const override { return new AAX_CNumberDisplayDelegate(*this); }

  using AAX_IDisplayDelegate<T>::ValueToString;
  bool ValueToString(T value, std::string* text) const override {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", Precision, double(value));
    text->assign(buffer);
    if (text->find_first_not_of("-0.") == std::string::npos && (*text)[0] == '-')
      text->erase(0, 1);
    text->append(size_t(SpaceAfter), ' ');
    return true;
  }

  bool StringToValue(const std::string& text, T* value) const override {
    double parsed = 0.0;
    if (!aax_detail::ParseNumber(text, &parsed))
      return false;
    if constexpr (std::is_integral_v<T>) {
      // Out-of-range texts would make the integer conversion undefined.
      if (!(parsed >= -2147483648.0 && parsed <= 2147483647.0))
        return false;
      *value = T(std::lround(parsed));
    } else {
      *value = T(parsed);
    }
    return true;
  }
};

// Adds a unit text after what the decorated delegate shows, and ignores it when reading.
template <typename T> class AAX_CUnitDisplayDelegateDecorator : public AAX_IDisplayDelegate<T> {
public:
  AAX_CUnitDisplayDelegateDecorator(const AAX_IDisplayDelegate<T>& inner, const char* unit)
      : mInner(inner.Clone()), mUnit(unit ? unit : "") {}
  AAX_CUnitDisplayDelegateDecorator(const AAX_CUnitDisplayDelegateDecorator& other)
      : mInner(other.mInner->Clone()), mUnit(other.mUnit) {}
  AAX_CUnitDisplayDelegateDecorator& operator=(const AAX_CUnitDisplayDelegateDecorator&) = delete;
  ~AAX_CUnitDisplayDelegateDecorator() override { delete mInner; }

  AAX_CUnitDisplayDelegateDecorator* Clone() const override {
    return new AAX_CUnitDisplayDelegateDecorator(*this);
  }

  using AAX_IDisplayDelegate<T>::ValueToString;
  bool ValueToString(T value, std::string* text) const override {
    if (!mInner->ValueToString(value, text))
      return false;
    text->append(mUnit);
    return true;
  }

  bool StringToValue(const std::string& text, T* value) const override {
    std::string number = text;
    if (!mUnit.empty() && number.size() >= mUnit.size() &&
        number.compare(number.size() - mUnit.size(), mUnit.size(), mUnit) == 0)
      number.resize(number.size() - mUnit.size());
    return mInner->StringToValue(number, value);
  }

private:
  AAX_IDisplayDelegate<T>* mInner;
  std::string mUnit;
};

// Two fixed texts for false and true.
template <typename T> class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
  AAX_CBinaryDisplayDelegate(const char* falseText, const char* trueText)
      : mFalseText(falseText), mTrueText(trueText) {}
  AAX_CBinaryDisplayDelegate* Clone() const override { return new AAX_CBinaryDisplayDelegate(*this); }

  using AAX_IDisplayDelegate<T>::ValueToString;
  bool ValueToString(T value, std::string* text) const override {
    text->assign(value ? mTrueText : mFalseText);
    return true;
  }

  bool StringToValue(const std::string& text, T* value) const override {
    if (text == mTrueText) {
      *value = true;
      return true;
    }
    if (text == mFalseText) {
      *value = false;
      return true;
    }
    return false;
  }

private:
  std::string mFalseText;
  std::string mTrueText;
};
