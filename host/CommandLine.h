// A small command-line parser: long options (--name VALUE or --name=VALUE), one-letter aliases,
// flags, repeatable options and positional arguments.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host {

struct OptionSpec {
  std::string name; // without the leading --
  char alias = 0;   // -x, or 0
  bool takesValue = false;
};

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
