/*
 * Works out from a parameter's display function alone what text a user may write for it, and turns
 * such text into a value. ProbeValueForms reads the display at both ends and at evenly spaced
 * normalised points. Number-and-suffix texts at the ends make the parameter numeric, with a range,
 * decimals and unit, and few distinct runs of text make it stepped. ReadParameterValue matches
 * written text against those steps first, then parses a number with NumberLength and checks it
 * against the range. ValueFormsText phrases the same forms for error messages.
 */
#include "ParameterValue.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Text.h"

namespace host {

namespace {

// Normalised values at which a display is read: fine enough that a display of two decimals over a
// few decibels shows a new text at every one, and that no step of a stepped display is missed.
constexpr int kProbes = 1024;

// Sizes are compared first. Each byte is converted to unsigned char before tolower, since a
// negative char is not a valid argument.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool HasLetters(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// A display text read as a number and what follows it.
struct ShownNumber {
  double value = 0.0;
  int decimals = 0;
  std::string rest; // trimmed
};

// "-12.50 dB" gives value -12.5, decimals 2 and rest "dB". A number too large to be finite, such
// as "1e999", gives nothing.
std::optional<ShownNumber> ReadShownNumber(const std::string& text) {
  const size_t length = NumberLength(text);
  if (length == 0)
    return std::nullopt;
  ShownNumber shown;
  shown.value = std::strtod(text.substr(0, length).c_str(), nullptr);
  if (!std::isfinite(shown.value))
    return std::nullopt;
  // A '.' found only in the trailing text lies at or past length, so it adds no decimals.
  const size_t point = text.find('.');
  if (point < length) {
    size_t end = point + 1;
    while (end < length && std::isdigit(static_cast<unsigned char>(text[end])))
      ++end;
    shown.decimals = int(end - point - 1);
  }
  shown.rest = Trim(text.substr(length));
  return shown;
}

std::string NumberText(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string StepList(const ValueForms& forms) {
  std::string list;
  for (size_t i = 0; i < forms.steps.size(); ++i)
    list += (i ? ", " : "") + forms.steps[i].text;
  return list;
}

} // namespace

// Takes an optional sign, digits with an optional fraction, and an exponent only when digits
// follow it. No spaces are skipped. "+.5e-3 Hz" gives 6, "1e" gives 1, and "-" or "." give 0.
// Texts such as "inf", "nan" or hexadecimal forms are therefore never passed to strtod.
size_t NumberLength(std::string_view text) {
  size_t at = 0;
  auto digits = [&] {
    const size_t from = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
      ++at;
    return at - from;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-'))
    ++at;
  size_t mantissa = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissa += digits();
  }
  if (mantissa == 0)
    return 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    const size_t mark = at++;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
      ++at;
    if (digits() == 0)
      at = mark; // "1e" is the number 1 followed by "e"
  }
  return at;
}

ValueForms ProbeValueForms(const std::function<std::string(double)>& display,
                           const std::function<std::optional<double>(const std::string&)>& readBack) {
  ValueForms forms;
  const std::string minText = display(0.0);
  const std::string maxText = display(1.0);
  const auto low = ReadShownNumber(minText);
  const auto high = ReadShownNumber(maxText);
  // The two ends count as numeric only with the same trailing text. The order is fixed here for a
  // display that falls: "6.0 dB" at 0 and "-60.0 dB" at 1 give min -60, max 6, decimals 1 and unit
  // "dB".
  if (low && high && low->rest == high->rest) {
    forms.numeric = true;
    forms.min = std::min(low->value, high->value);
    forms.max = std::max(low->value, high->value);
    forms.decimals = std::max(low->decimals, high->decimals);
    forms.unit = high->rest;
  }

  // Runs of equal texts across the probes; a display with few of them is stepped.
  struct Run {
    std::string text;
    int first = 0;
    int last = 0;
  };
  std::vector<Run> runs;
  for (int k = 0; k < kProbes; ++k) {
    std::string text = display(double(k) / double(kProbes - 1));
    // Only neighbouring equal texts merge, so a text that comes back after another starts a new
    // run.
    if (!runs.empty() && runs.back().text == text) {
      runs.back().last = k;
      continue;
    }
    // Once a run would be added beyond kMaxDisplaySteps, the display counts as continuous and no
    // steps are kept.
    if (runs.size() == kMaxDisplaySteps)
      return forms;
    runs.push_back({std::move(text), k, k});
  }
  for (const Run& run : runs) {
    // A single empty text means no steps are kept at all.
    if (run.text.empty())
      return forms;
  }
  for (const Run& run : runs) {
    DisplayStep step;
    step.text = run.text;
    // The value the parameter reads from its own text, when that value shows the text again; else the
    // middle of the probes that showed it.
    const std::optional<double> read = readBack(run.text);
    // The midpoint is used otherwise: a run over probes 0 to 511 gets 255.5 / 1023, about 0.2498.
    if (read && std::isfinite(*read) && display(*read) == run.text)
      step.normalized = *read;
    else
      step.normalized = (double(run.first) + double(run.last)) / 2.0 / double(kProbes - 1);
    if (forms.numeric) {
      if (const auto shown = ReadShownNumber(run.text))
        step.number = shown->value;
    }
    forms.steps.push_back(std::move(step));
  }
  return forms;
}

bool ReadParameterValue(const ValueForms& forms, const std::string& what, const std::string& text,
                        ParameterValue& value, std::string& error) {
  const std::string written = Trim(text);
  auto takes = [&] { return ", which takes " + ValueFormsText(forms); };
  for (const DisplayStep& step : forms.steps) {
    // Steps are matched before any number is parsed, so a written text equal to a step's text,
    // ignoring case and outer spaces, takes that step directly.
    if (SameIgnoringCase(written, step.text)) {
      value = ParameterValue{};
      value.isStep = true;
      value.normalized = step.normalized;
      return true;
    }
  }

  const size_t length = NumberLength(written);
  const std::string rest = Trim(written.substr(length));
  // The rest is trimmed, so "3 dB" and "3dB" both pass. Any suffix other than the unit, ignoring
  // case, is refused, as is text with no leading number.
  const bool readable = forms.numeric && length > 0 &&
                        (rest.empty() || (!forms.unit.empty() && SameIgnoringCase(rest, forms.unit)));
  if (!readable) {
    error = "'" + written +
            (forms.numeric && forms.steps.empty() ? "' is not a number for " : "' is not a value of ") +
            what + takes();
    return false;
  }
  const std::string number = written.substr(0, length);
  const double parsed = std::strtod(number.c_str(), nullptr);
  // Ends are compared as they are displayed, to the precision of their last decimal.
  const double tolerance = 0.5 * std::pow(10.0, -forms.decimals);
  if (!(parsed >= forms.min - tolerance && parsed <= forms.max + tolerance)) {
    error = "value " + number + " is out of range for " + what + ": " +
            NumberText(forms.min, forms.decimals) + forms.unit + " to " +
            NumberText(forms.max, forms.decimals) + forms.unit;
    return false;
  }
  value = ParameterValue{};
  if (!forms.steps.empty()) {
    // A stepped parameter takes only the numbers its steps show: any other would be rounded to one.
    for (const DisplayStep& step : forms.steps) {
      // Step numbers come from parsing the displayed texts, so "2" matches a step shown as "2.0":
      // both parse to 2.0.
      if (step.number == parsed) {
        value.isStep = true;
        value.normalized = step.normalized;
        return true;
      }
    }
    error = "value " + number + " is not a step of " + what + takes();
    return false;
  }
  // A continuous value keeps the number as written beside its parsed value and is not marked as a
  // step.
  value.number = number;
  value.numberValue = parsed;
  return true;
}

std::string ValueFormsText(const ValueForms& forms) {
  if (!forms.steps.empty()) {
    const bool letters = std::any_of(forms.steps.begin(), forms.steps.end(),
                                     [](const DisplayStep& step) { return HasLetters(step.text); });
    // Case is noted only when some step has letters, since only those could differ by case.
    return "one of " + StepList(forms) + (letters ? " (case ignored)" : "");
  }
  if (!forms.numeric)
    return "nothing velmo-host can write: its display shows neither numbers nor a short list of texts";
  std::string text = "a number from " + NumberText(forms.min, forms.decimals) + " to " +
                     NumberText(forms.max, forms.decimals);
  if (!forms.unit.empty())
    text += ", alone or followed by " + forms.unit;
  return text;
}

} // namespace host
