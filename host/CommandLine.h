// A small command-line parser: long options (--name VALUE or --name=VALUE), one-letter aliases,
// flags, repeatable options and positional arguments.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace host {

struct OptionSpec {
  OptionSpec(std::string name, char alias = 0, bool takesValue = false, std::string valueName = {},
             std::string help = {})
      : name(std::move(name)), alias(alias), takesValue(takesValue), valueName(std::move(valueName)),
        help(std::move(help)) {}
  std::string name; // without the leading --
  char alias = 0;   // -x, or 0
  bool takesValue = false;
  std::string valueName; // "FILE" in the help
  std::string help;      // the help text; '\n' starts a further line
};

// The options' help lines, their texts in one column: "  -o, --output FILE        output file".
std::string OptionsHelp(const std::vector<OptionSpec>& specs);

class Arguments {
public:
  // False with a message for an unknown option or a missing value.
  bool Parse(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, std::string& error);

  bool Has(const std::string& name) const { return mValues.count(name) != 0; }
  // The last value given for the option, or fallback.
  std::string Value(const std::string& name, const std::string& fallback = {}) const;
  // Every value given, in order.
  std::vector<std::string> Values(const std::string& name) const;
  const std::vector<std::string>& Positionals() const { return mPositionals; }

private:
  std::map<std::string, std::vector<std::string>> mValues;
  std::vector<std::string> mPositionals;
};

// A whole number within min..max; false for anything else.
bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t& value);
// A finite number within min..max.
bool ParseNumber(const std::string& text, double min, double max, double& value);

// Exit codes: 0 success, 1 a failure while working, 2 a wrong command line, 130 interrupted.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

} // namespace host
