// velmo-host describe: what a module says about itself, as text or as JSON.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "HostInstance.h"
#include "ModuleLoader.h"

namespace host {

// The description, plus what a fresh instance of each effect publishes.
struct EffectReport {
  const Effect* effect = nullptr;
  std::vector<ParameterInfo> parameters;
  std::string masterBypassID;
  std::vector<ChunkInfo> chunks;
  std::string instanceError; // why no instance could be made, if none was
};

std::vector<EffectReport> MakeEffectReports(const Module& module, double sampleRate);

void WriteDescriptionText(const Module& module, const std::vector<EffectReport>& effects, std::ostream& out);
void WriteDescriptionJSON(const Module& module, const std::vector<EffectReport>& effects, std::ostream& out);

// text as a JSON string, quotes included: UTF-8, with each byte that is not part of well-formed UTF-8
// written as \ufffd.
std::string JSONString(std::string_view text);

// Texts shared with render's report.
std::string FourCCText(uint32_t value); // 'IEF1'
std::string PropertyName(AAX_EProperty property);
std::string StemFormatName(uint32_t format);
// "1-1" from a component's stem formats.
std::string ChannelConfigText(const ComponentDescriptor& component);

int RunDescribe(const std::vector<std::string>& args);
extern const char* const kDescribeHelp;

} // namespace host
