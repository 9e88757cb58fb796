/*
 * Turns the channel-configuration text into IOConfig records and answers bus queries on them.
 * ParseChannelIOStr splits the text at blanks, needs exactly one hyphen in each token, and hands
 * each side to ParseBuses, which splits it at dots and adds one bus per decimal count. One
 * malformed token clears every configuration parsed so far. The accessors pick the input or output
 * bus list by direction.
 */
#include "IPlugStructs.h"

#include <algorithm>
#include <cctype>

namespace iplug {

void IOConfig::AddBusInfo(ERoute direction, int nChans) {
  (direction == kInput ? inputBuses : outputBuses).push_back(IBusInfo{direction, nChans});
}

int IOConfig::NBuses(ERoute direction) const {
  return int((direction == kInput ? inputBuses : outputBuses).size());
}

const IBusInfo* IOConfig::GetBusInfo(ERoute direction, int index) const {
  const auto& buses = direction == kInput ? inputBuses : outputBuses;
  if (index < 0 || index >= int(buses.size()))
    return nullptr;
  return &buses[size_t(index)];
}

int IOConfig::NChansOnBusSAFE(ERoute direction, int index) const {
  const IBusInfo* bus = GetBusInfo(direction, index);
  return bus ? bus->nChans : 0;
}

int IOConfig::GetTotalNChannels(ERoute direction) const {
  int total = 0;
  for (const IBusInfo& bus : direction == kInput ? inputBuses : outputBuses)
    total += bus.nChans;
  return total;
}

namespace {

// One side of a configuration: dot-separated channel counts, possibly none.
bool ParseBuses(const std::string& side, ERoute direction, IOConfig& config) {
  // An empty side is a configuration with no buses on it, so "-2" gives no input buses and one
  // output bus of 2 channels.
  if (side.empty())
    return true;
  size_t start = 0;
  while (true) {
    const size_t dot = side.find('.', start);
    const std::string count = side.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Each count must have 1 to 4 digits, which keeps nChans at most 9999; "2..2" or a trailing
    // dot gives an empty count and fails.
    if (count.empty() || count.size() > 4)
      return false;
    int nChans = 0;
    for (char c : count) {
      if (!std::isdigit(static_cast<unsigned char>(c)))
        return false;
      nChans = nChans * 10 + (c - '0');
    }
    config.AddBusInfo(direction, nChans);
    if (dot == std::string::npos)
      return true;
    start = dot + 1;
  }
}

} // namespace

bool ParseChannelIOStr(const char* text, std::vector<IOConfig>& configs) {
  configs.clear();
  if (!text)
    return false;
  const std::string all(text);
  size_t pos = 0;
  while (pos < all.size()) {
    if (all[pos] == ' ') {
      ++pos;
      continue;
    }
    // For the last token find returns npos, which min clamps to the text's length.
    const size_t end = std::min(all.find(' ', pos), all.size());
    const std::string token = all.substr(pos, end - pos);
    pos = end;
    const size_t hyphen = token.find('-');
    // "1-1" passes; "1" and "1-1-1" fail.
    if (hyphen == std::string::npos || token.find('-', hyphen + 1) != std::string::npos) {
      configs.clear();
      return false;
    }
    IOConfig config;
    if (!ParseBuses(token.substr(0, hyphen), kInput, config) ||
        !ParseBuses(token.substr(hyphen + 1), kOutput, config)) {
      configs.clear();
      return false;
    }
    configs.push_back(std::move(config));
  }
  // Empty or all-blank text parses without error but yields no configurations, so it returns
  // false.
  return !configs.empty();
}

} // namespace iplug
