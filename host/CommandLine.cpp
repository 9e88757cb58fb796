/*
 * Turns argument strings into option values and positionals by matching them against option specs,
 * formats those specs into aligned help lines, and checks numeric option texts. Arguments::Parse
 * fills the two containers that Has, Value, Values and Positionals read, so it must run first, and
 * each call starts them afresh. The number parsers accept the whole text or nothing.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace host {

// Returns false at the first unknown option, value given to a flag or option missing its value.
// The containers then hold only what came before that argument.
bool Arguments::Parse(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                      std::string& error) {
  mValues.clear();
  mPositionals.clear();
  bool onlyPositionals = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is positional, as is every argument after "--". A negative number such as "-5" is
    // looked up as alias '5' and is unknown, unless it follows an option that takes a value.
    if (onlyPositionals || arg.size() < 2 || arg[0] != '-') {
      mPositionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyPositionals = true;
      continue;
    }
    const OptionSpec* option = nullptr;
    std::string inlineValue;
    bool hasInlineValue = false;
    if (arg[1] == '-') {
      std::string name = arg.substr(2);
      const size_t equals = name.find('=');
      if (equals != std::string::npos) {
        inlineValue = name.substr(equals + 1);
        hasInlineValue = true;
        name.resize(equals);
      }
      // No break: if two specs share a name, the later one wins. The same holds for aliases below.
      for (const OptionSpec& candidate : specs) {
        if (candidate.name == name)
          option = &candidate;
      }
    } else if (arg.size() == 2) {
      for (const OptionSpec& candidate : specs) {
        if (candidate.alias == arg[1])
          option = &candidate;
      }
    }
    if (!option) {
      error = "unknown option '" + arg + "'";
      return false;
    }
    if (!option->takesValue) {
      if (hasInlineValue) {
        error = "option --" + option->name + " takes no value";
        return false;
      }
      // A flag records an empty value, so Has sees it and Value returns the empty string.
      mValues[option->name].emplace_back();
      continue;
    }
    if (!hasInlineValue) {
      if (i + 1 >= args.size()) {
        error = "option --" + option->name + " needs a value";
        return false;
      }
      // The next argument is taken as it is, even if it starts with '-': "--gain -5" gives "-5".
      inlineValue = args[++i];
    }
    mValues[option->name].push_back(inlineValue);
  }
  return true;
}

std::string Arguments::Value(const std::string& name, const std::string& fallback) const {
  const auto found = mValues.find(name);
  return found == mValues.end() || found->second.empty() ? fallback : found->second.back();
}

std::vector<std::string> Arguments::Values(const std::string& name) const {
  const auto found = mValues.find(name);
  return found == mValues.end() ? std::vector<std::string>{} : found->second;
}

// Options with empty help are left out. Continuation lines are indented by kColumn spaces.
std::string OptionsHelp(const std::vector<OptionSpec>& specs) {
  constexpr size_t kColumn = 27;
  std::string text;
  for (const OptionSpec& option : specs) {
    if (option.help.empty())
      continue;
    std::string left = std::string("  ") + (option.alias ? std::string("-") + option.alias + ", " : "    ") +
                       "--" + option.name + (option.valueName.empty() ? "" : " " + option.valueName);
    // Pads to column 27 but always leaves at least one space, so a 30-character left part grows to
    // 31.
    left.resize(std::max(left.size() + 1, kColumn), ' ');
    size_t start = 0;
    for (size_t end = option.help.find('\n');; end = option.help.find('\n', start)) {
      text += (start == 0 ? left : std::string(kColumn, ' ')) + option.help.substr(start, end - start) + "\n";
      if (end == std::string::npos)
        break;
      start = end + 1;
    }
  }
  return text;
}

bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t& value) {
  // strtoll would skip leading blanks and read "" as 0 with nothing left over, so both are refused
  // here.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
    return false;
  // strtoll sets errno only on failure, so it is cleared first to make ERANGE mean this call.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0' || parsed < min || parsed > max)
    return false;
  value = parsed;
  return true;
}

bool ParseNumber(const std::string& text, double min, double max, double& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
    return false;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // strtod accepts "inf" and "nan". isfinite refuses them, and NaN would otherwise pass the range
  // test because its comparisons are all false.
  if (*end != '\0' || !std::isfinite(parsed) || parsed < min || parsed > max)
    return false;
  value = parsed;
  return true;
}

} // namespace host
