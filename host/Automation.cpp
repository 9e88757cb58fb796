#include "Automation.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "Text.h"

namespace host {

const char* const kAutomationFormatHelp =
    "Automation file: one event a line, FRAME PARAMETER VALUE, separated by blanks or by commas.\n"
    "  FRAME      a whole number of input frames from the start (0 is the first frame)\n"
    "  PARAMETER  a parameter's name (blanks allowed, case ignored) or its identifier\n"
    "  VALUE      a value in the parameter's own units, as for --param\n"
    "  Blank lines and lines starting with # are skipped.\n"
    "Rule: the render runs in blocks of B = --block-size frames, starting at frames 0, B, 2B, ...\n"
    "  An event at frame F is applied just before the first block that starts at or after F, so it\n"
    "  takes effect at most B-1 frames late and never early. Events due before the same block apply\n"
    "  in the order of their frames, events at the same frame in file order, all of them after\n"
    "  --state-in and --param. An event that no block reaches (F after the start of the last block)\n"
    "  is ignored, and a note says how many were.\n";

namespace {

bool ParseFrame(const std::string& text, int64_t& frame) {
  if (text.empty() || !std::all_of(text.begin(), text.end(),
                                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0')
    return false;
  frame = value;
  return true;
}

} // namespace

bool ParseAutomation(const std::string& text, std::vector<AutomationEvent>& events, std::string& error) {
  events.clear();
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  while (std::getline(lines, raw)) {
    ++number;
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#')
      continue;
    std::string frameText, parameter, value;
    if (line.find(',') != std::string::npos) {
      const size_t first = line.find(',');
      const size_t last = line.rfind(',');
      if (first == last) {
        error = "automation line " + std::to_string(number) + ": expected FRAME, PARAMETER, VALUE";
        return false;
      }
      frameText = Trim(line.substr(0, first));
      parameter = Trim(line.substr(first + 1, last - first - 1));
      value = Trim(line.substr(last + 1));
    } else {
      const size_t first = line.find_first_of(" \t");
      const size_t last = line.find_last_of(" \t");
      if (first == std::string::npos) {
        error = "automation line " + std::to_string(number) + ": expected FRAME PARAMETER VALUE";
        return false;
      }
      frameText = line.substr(0, first);
      parameter = Trim(line.substr(first, last - first));
      value = Trim(line.substr(last));
    }
    AutomationEvent event;
    if (!ParseFrame(frameText, event.frame)) {
      error = "automation line " + std::to_string(number) + ": '" + frameText +
              "' is not a frame number (a whole number from 0)";
      return false;
    }
    if (parameter.empty() || value.empty()) {
      error = "automation line " + std::to_string(number) + ": expected FRAME PARAMETER VALUE";
      return false;
    }
    event.parameter = parameter;
    event.value = value;
    event.line = number;
    events.push_back(std::move(event));
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const AutomationEvent& a, const AutomationEvent& b) { return a.frame < b.frame; });
  return true;
}

} // namespace host
