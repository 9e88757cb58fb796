// The framework's records: channel configurations, the per-instance record and the configuration record.
#pragma once

#include <string>
#include <vector>

#include "IPlugConstants.h"

namespace iplug {

// One bus of a channel configuration.
struct IBusInfo {
  ERoute direction = kInput;
  int nChans = 0;
};

// One channel configuration: its input buses and its output buses.
struct IOConfig {
  std::vector<IBusInfo> inputBuses;
  std::vector<IBusInfo> outputBuses;

  void AddBusInfo(ERoute direction, int nChans);
  int NBuses(ERoute direction) const;
  const IBusInfo* GetBusInfo(ERoute direction, int index) const;
  // The bus's channel count, 0 for a bus that does not exist.
  int NChansOnBusSAFE(ERoute direction, int index) const;
  int GetTotalNChannels(ERoute direction) const;
};

// Parses a channel-configuration text such as "1-1 2-2": configurations separated by blanks, the
// inputs before the hyphen and the outputs after it, buses separated by dots, each bus its channel
// count. Returns false, with configs empty, when the text is not of that form.
bool ParseChannelIOStr(const char* text, std::vector<IOConfig>& configs);

// What the host format hands each new instance; this host format hands nothing.
struct InstanceInfo {};

// The plug-in's configuration, handed to the framework at construction and copied there.
struct Config {
  int nParams;
  int nPresets;
  const char* channelIOStr;
  const char* pluginName;
  const char* productName;
  const char* mfrName;
  int vendorVersion;
  int uniqueID;
  int mfrID;
  int latency;
  bool plugDoesMidiIn;
  bool plugDoesMidiOut;
  bool plugDoesMPE;
  bool plugDoesChunks;
  int plugType;
  bool plugHasUI;
  int plugWidth;
  int plugHeight;
  int plugMinWidth;
  int plugMaxWidth;
  int plugMinHeight;
  int plugMaxHeight;
  bool plugHostResize;
  const char* bundleID;
};

} // namespace iplug
