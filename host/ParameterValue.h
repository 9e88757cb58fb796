// Parameter values as a user writes them: a number in the parameter's own units, that number followed
// by the unit the parameter's display shows, or one of the texts a stepped parameter's display shows.
// What a parameter takes is learnt from its display alone, the way a host sees it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One text that a stepped parameter's display shows, with a normalised value that shows it.
struct DisplayStep {
  std::string text;
  double normalized = 0.0;
  std::optional<double> number; // the text's number, when the display shows numbers
};

// The values a parameter takes, as its display shows them.
struct ValueForms {
  // The display shows a number (with `decimals` decimals), then `unit`; min..max are its ends.
  bool numeric = false;
  double min = 0.0;
  double max = 0.0;
  int decimals = 0;
  std::string unit;
  // A stepped parameter: every text its display shows, from normalised 0 to 1. Empty when the display
  // shows more texts than a list could hold, as a continuous parameter's does.
  std::vector<DisplayStep> steps;
};

// A display with at most this many different texts is taken as stepped.
constexpr size_t kMaxDisplaySteps = 64;

// Learns a parameter's forms from its display: display(normalized) gives the text shown at a normalised
// value (empty when there is none), and readBack(text) the normalised value the parameter reads from a
// text of its own, if it reads one.
ValueForms ProbeValueForms(const std::function<std::string(double)>& display,
                           const std::function<std::optional<double>(const std::string&)>& readBack);

// The length of the decimal number at the front of text: an optional sign, digits with an optional
// fraction (or a fraction alone), an optional exponent. 0 when there is none. Unlike strtod, it takes
// no hexadecimal, infinity or not-a-number.
size_t NumberLength(std::string_view text);

// A value as it was read: a step, with its normalised value, or a number for the parameter to convert.
struct ParameterValue {
  bool isStep = false;
  double normalized = 0.0;  // a step's
  std::string number;       // a number's text, without its unit
  double numberValue = 0.0; // and its value
};

// Reads text (blanks around it ignored) as one of the forms, case ignored. what names the parameter
// in messages ("\"Output\" (5)"). False with a message that lists the forms for anything else.
bool ReadParameterValue(const ValueForms& forms, const std::string& what, const std::string& text,
                        ParameterValue& value, std::string& error);

// "a number from -15.00 to 15.00, alone or followed by dB", "one of off, on (case ignored)".
std::string ValueFormsText(const ValueForms& forms);

} // namespace host
