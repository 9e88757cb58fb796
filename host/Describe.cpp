/*
 * Implements the describe subcommand. It parses its options, loads the module and, for each
 * effect, creates a throwaway instance at 48 kHz to learn its parameters and chunks. It then
 * prints everything either as aligned text or as hand-built JSON on standard output. Small helpers
 * turn packed numbers into text: versions, FourCC codes, stem formats and property values.
 * JSONString validates UTF-8 so that invalid bytes become escapes. MakeEffectReports must run
 * before either writer, and RunDescribe reports instance failures only after the output is
 * written.
 */
#include "Describe.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "CommandLine.h"

namespace host {

// Printed on standard output for --help and after the message on standard error for a usage error.
const char* const kDescribeHelp =
    "usage: velmo-host describe [--json] [--module FILE]\n"
    "\n"
    "Loads the module, registers it and prints what it describes: its effect, names, category,\n"
    "manufacturer, package and version, every component with its properties and nodes, the\n"
    "creation procedures, and every parameter a fresh instance publishes (identifier, name, range,\n"
    "unit, default, steps, and the texts a stepped parameter shows) with its state chunks. A value for\n"
    "render's --param is a number in the parameter's range, alone or followed by its unit, or one of its\n"
    "texts, case ignored.\n"
    "\n"
    "  --json         print the same as JSON, for programs: UTF-8, in which each byte of a name or path\n"
    "                 that is not part of well-formed UTF-8 is written as the escape \\ufffd (U+FFFD),\n"
    "                 while a U+FFFD that the text itself holds is written as its three bytes\n"
    "  --module FILE  the module to load (default: Velmo.aaxplugin beside velmo-host, then the build's)\n"
    "  -v, --verbose  show the module's traces and assertion reports as they happen\n";

namespace {

// "0x" plus eight uppercase hex digits, zero-padded: 11 bytes with the terminator, within the
// 16-byte buffer.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The major part is everything above bit 16, the minor part bits 8 to 15 and the last part the low
// byte: 0x00010203 gives "1.2.3".
std::string VersionText(uint32_t version) {
  return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xff) + "." +
         std::to_string(version & 0xff);
}

// The version is split into the high 32 bits and two 16-bit fields: 0x0000000200030004 gives
// "2.3.4".
std::string SDKVersionText(uint64_t version) {
  return std::to_string(version >> 32) + "." + std::to_string((version >> 16) & 0xffff) + "." +
         std::to_string(version & 0xffff);
}

// Only a mask equal to EQ alone prints "EQ". EQ combined with any other bit prints "other".
std::string CategoryText(uint32_t categories) {
  if (categories == AAX_ePlugInCategory_EQ)
    return "EQ";
  return categories == 0 ? "none" : "other";
}

std::string ProcName(AAX_CProcPtrID id) {
  switch (id) {
  case AAX_eProcPtrID_Create_EffectParameters:
    return "effect parameters";
  case AAX_eProcPtrID_Create_EffectGUI:
    return "editor";
  default:
    return "unknown";
  }
}

std::string NodeTypeName(AAX_EMIDINodeType type) {
  switch (type) {
  case AAX_eMIDINodeType_LocalInput:
    return "local MIDI input";
  case AAX_eMIDINodeType_LocalOutput:
    return "local MIDI output";
  case AAX_eMIDINodeType_Global:
    return "global MIDI";
  case AAX_eMIDINodeType_Transport:
    return "transport";
  default:
    return "unknown";
  }
}

// The return after the switch covers a kind value outside the enumerators.
std::string FieldKindName(ContextField::Kind kind) {
  switch (kind) {
  case ContextField::kAudioIn:
    return "audio in";
  case ContextField::kAudioOut:
    return "audio out";
  case ContextField::kBufferLength:
    return "buffer length";
  case ContextField::kPrivateData:
    return "private data";
  }
  return "unknown";
}

// Properties whose value packs four characters, shown as hex plus text in both writers.
bool IsFourCCProperty(AAX_EProperty property) {
  return property == AAX_eProperty_ManufacturerID || property == AAX_eProperty_ProductID ||
         property == AAX_eProperty_PlugInID_Native || property == AAX_eProperty_PlugInID_AudioSuite;
}

bool IsStemProperty(AAX_EProperty property) {
  return property == AAX_eProperty_InputStemFormat || property == AAX_eProperty_OutputStemFormat ||
         property == AAX_eProperty_HybridOutputStemFormat;
}

// FourCC values show as hex and quoted characters, stem formats as hex and name, and anything else
// as a plain decimal.
std::string PropertyValueText(AAX_EProperty property, AAX_CPropertyValue value) {
  if (IsFourCCProperty(property))
    return Hex(uint32_t(value)) + " " + FourCCText(uint32_t(value));
  if (IsStemProperty(property))
    return Hex(uint32_t(value)) + " (" + StemFormatName(uint32_t(value)) + ")";
  return std::to_string(value);
}

// One byte of a quoted text: quotes, backslashes and control characters escaped as C and JSON write
// them, every other byte as it is.
void AppendEscaped(std::string& quoted, char c) {
  switch (c) {
  case '"':
    quoted += "\\\"";
    break;
  case '\\':
    quoted += "\\\\";
    break;
  case '\n':
    quoted += "\\n";
    break;
  case '\t':
    quoted += "\\t";
    break;
  case '\r':
    quoted += "\\r";
    break;
  default:
    if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
}

// Used by the text output only; bytes are not checked as UTF-8 here.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text)
    AppendEscaped(quoted, c);
  return quoted + "\"";
}

// The length of the well-formed UTF-8 sequence at the start of text (1 to 4 bytes), or 0 where its
// first byte begins none: a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, or
// cut short.
size_t UTF8SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return 1;
  size_t length = 0;
  // The second byte's range is narrowed per lead byte. E0 needs A0..BF (no overlong forms), ED
  // needs 80..9F (no surrogates), F0 needs 90..BF and F4 needs 80..8F (nothing past U+10FFFF).
  // Leads C0, C1 and F5 and above fall to the else branch.
  unsigned char low = 0x80, high = 0xbf; // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    low = lead == 0xe0 ? 0xa0 : 0x80;
    high = lead == 0xed ? 0x9f : 0xbf;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    low = lead == 0xf0 ? 0x90 : 0x80;
    high = lead == 0xf4 ? 0x8f : 0xbf;
  } else {
    return 0;
  }
  // The length is checked before any byte past the first is read. "\xE2\x82" has 2 bytes where 3
  // are needed, so it gives 0 without reading out of bounds.
  if (text.size() < length || byte(1) < low || byte(1) > high)
    return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf)
      return 0;
  }
  return length;
}

// Seventeen significant digits let the printed value read back as the same double.
std::string JSONNumber(double value) {
  std::ostringstream text;
  text << std::setprecision(17) << value;
  return text.str();
}

} // namespace

std::string JSONString(std::string_view text) {
  std::string quoted = "\"";
  for (size_t i = 0; i < text.size();) {
    const size_t length = UTF8SequenceLength(text.substr(i));
    if (length == 0)
      quoted += "\\ufffd";
    else if (length == 1)
      AppendEscaped(quoted, text[i]);
    else
      quoted.append(text.substr(i, length));
    // With length 0 the step is still one byte, so the loop always advances.
    i += std::max<size_t>(length, 1);
  }
  return quoted + "\"";
}

// The high byte comes first, and non-printable bytes become '?': 0x41424344 gives "'ABCD'". The
// JSON writer strips the quotes with substr(1, 4).
std::string FourCCText(uint32_t value) {
  std::string text = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((value >> shift) & 0xff);
    text += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return text + "'";
}

std::string PropertyName(AAX_EProperty property) {
  switch (property) {
  case AAX_eProperty_ManufacturerID:
    return "manufacturer ID";
  case AAX_eProperty_ProductID:
    return "product ID";
  case AAX_eProperty_PlugInID_Native:
    return "native type ID";
  case AAX_eProperty_PlugInID_AudioSuite:
    return "AudioSuite type ID";
  case AAX_eProperty_InputStemFormat:
    return "input stem format";
  case AAX_eProperty_OutputStemFormat:
    return "output stem format";
  case AAX_eProperty_LatencyContribution:
    return "latency contribution";
  case AAX_eProperty_CanBypass:
    return "can bypass";
  case AAX_eProperty_SupportsSideChainInput:
    return "side-chain input";
  case AAX_eProperty_UsesClientGUI:
    return "uses client GUI";
  case AAX_eProperty_HybridOutputStemFormat:
    return "hybrid output stem format";
  case AAX_eProperty_UsesTransport:
    return "uses transport";
  default:
    return "property " + std::to_string(int(property));
  }
}

// An unlisted format prints its low 16 bits as the channel count.
std::string StemFormatName(uint32_t format) {
  switch (format) {
  case AAX_eStemFormat_Mono:
    return "mono";
  case AAX_eStemFormat_Stereo:
    return "stereo";
  case AAX_eStemFormat_LCR:
    return "LCR";
  case AAX_eStemFormat_Quad:
    return "quad";
  case AAX_eStemFormat_5_0:
    return "5.0";
  case AAX_eStemFormat_5_1:
    return "5.1";
  case AAX_eStemFormat_6_1:
    return "6.1";
  case AAX_eStemFormat_7_1_DTS:
    return "7.1 DTS";
  case AAX_eStemFormat_7_0_2:
    return "7.0.2";
  case AAX_eStemFormat_7_1_2:
    return "7.1.2";
  case AAX_eStemFormat_Ambi_3_ACN:
    return "third-order ambisonics";
  case AAX_eStemFormat_None:
    return "none";
  default:
    return std::to_string(format & 0xffff) + " channels";
  }
}

// Gives "in-out" from the low 16 bits of each stem format, for example "1-2". It gives "?" when
// the component has no properties or lacks either stem format.
std::string ChannelConfigText(const ComponentDescriptor& component) {
  const PropertyMap* properties = component.Properties();
  if (!properties)
    return "?";
  const auto in = properties->Find(AAX_eProperty_InputStemFormat);
  const auto out = properties->Find(AAX_eProperty_OutputStemFormat);
  if (!in || !out)
    return "?";
  return std::to_string(uint32_t(*in) & 0xffff) + "-" + std::to_string(uint32_t(*out) & 0xffff);
}

// Each effect gets its own Instance, which is destroyed when its iteration ends. If creation
// fails, its message stays in instanceError and the parameter, bypass and chunk fields are left as
// the report was made.
std::vector<EffectReport> MakeEffectReports(const Module& module, double sampleRate) {
  std::vector<EffectReport> reports;
  for (const Effect& effect : module.Description().Effects()) {
    EffectReport report;
    report.effect = &effect;
    Instance instance;
    if (instance.Create(*effect.descriptor, sampleRate, report.instanceError)) {
      report.parameters = instance.Parameters();
      report.masterBypassID = instance.MasterBypassID();
      report.chunks = instance.Chunks();
    }
    reports.push_back(std::move(report));
  }
  return reports;
}

void WriteDescriptionText(const Module& module, const std::vector<EffectReport>& effects, std::ostream& out) {
  const Collection& collection = module.Description();
  out << "Module        " << module.Path() << "\n";
  out << "SDK version   " << SDKVersionText(module.SDKVersion()) << "\n";
  out << "Package       ";
  for (size_t i = 0; i < collection.PackageNames().size(); ++i)
    out << (i ? ", " : "") << Quoted(collection.PackageNames()[i]);
  out << ", version " << Hex(collection.PackageVersion()) << " (" << VersionText(collection.PackageVersion())
      << ")\n";
  out << "Manufacturer  " << Quoted(collection.ManufacturerName()) << "\n";

  // The components are printed even for an effect whose instance failed. Only parameters and
  // chunks depend on the instance.
  for (const EffectReport& report : effects) {
    const EffectDescriptor& effect = *report.effect->descriptor;
    out << "\nEffect " << Quoted(report.effect->id) << "\n";
    out << "  Names       ";
    for (size_t i = 0; i < effect.Names().size(); ++i)
      out << (i ? ", " : "") << Quoted(effect.Names()[i]);
    out << "\n  Category    " << Hex(effect.Categories()) << " (" << CategoryText(effect.Categories())
        << ")\n";
    out << "  Creation procedures\n";
    for (const auto& [id, proc] : effect.ProcPtrs())
      out << "    " << id << "  " << ProcName(id) << "\n";

    for (size_t c = 0; c < effect.Components().size(); ++c) {
      const ComponentDescriptor& component = *effect.Components()[c];
      out << "  Component " << c << ": " << ChannelConfigText(component) << "\n";
      out << "    Render procedure  " << (component.ProcessProc() ? "native" : "none") << "\n";
      out << "    Context fields    ";
      for (size_t i = 0; i < component.Fields().size(); ++i) {
        const ContextField& field = component.Fields()[i];
        out << (i ? ", " : "") << FieldKindName(field.kind) << " " << field.field;
        if (field.kind == ContextField::kPrivateData)
          out << " (" << field.size << " bytes)";
      }
      out << "\n    Nodes             ";
      if (component.MIDINodes().empty())
        out << "none";
      for (size_t i = 0; i < component.MIDINodes().size(); ++i) {
        const MIDINode& node = component.MIDINodes()[i];
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%x", node.channelMask);
        out << (i ? ", " : "") << NodeTypeName(node.type) << " " << Quoted(node.name) << " (field "
            << node.field << ", mask " << mask << ")";
      }
      out << "\n    Properties\n";
      if (const PropertyMap* properties = component.Properties()) {
        for (const auto& [property, value] : properties->Entries()) {
          // std::left stays set on the stream, so later setw calls also pad on the right. The
          // property number takes 5 columns and its name 27.
          out << "      " << std::left << std::setw(5) << int(property) << std::setw(27)
              << PropertyName(property) << PropertyValueText(property, value) << "\n";
        }
      }
    }

    // Skips this effect's parameters and chunks but goes on with the other effects.
    if (!report.instanceError.empty()) {
      out << "  No instance: " << report.instanceError << "\n";
      continue;
    }
    out << "  Parameters (" << report.parameters.size() << "; master bypass " << Quoted(report.masterBypassID)
        << ")\n";
    // The widths match the row writes below so headings line up. setw never cuts, so a longer
    // value pushes the rest of its row to the right.
    out << "    " << std::left << std::setw(16) << "ID" << std::setw(22) << "Name" << std::setw(28) << "Range"
        << std::setw(6) << "Unit" << std::setw(18) << "Default" << std::setw(7) << "Steps"
        << "Automatable\n";
    for (const ParameterInfo& parameter : report.parameters) {
      out << "    " << std::left << std::setw(16) << parameter.id << std::setw(22) << parameter.name
          << std::setw(28) << (parameter.minText + " .. " + parameter.maxText) << std::setw(6)
          << (parameter.forms.unit.empty() ? "-" : parameter.forms.unit) << std::setw(18)
          << parameter.defaultText << std::setw(7) << parameter.steps
          << (parameter.automatable ? "yes" : "no") << "\n";
      // A stepped parameter takes exactly these texts (or their numbers).
      if (!parameter.forms.steps.empty()) {
        out << "      texts: ";
        for (size_t i = 0; i < parameter.forms.steps.size(); ++i)
          out << (i ? ", " : "") << parameter.forms.steps[i].text;
        out << "\n";
      }
    }
    out << "  Chunks\n";
    for (const ChunkInfo& chunk : report.chunks)
      out << "    " << FourCCText(chunk.id) << "  " << chunk.size << " bytes\n";
  }
}

// Commas go before every element but the first, so no trailing comma appears. Every string goes
// through JSONString, while masks, versions and sizes are written as plain integers.
void WriteDescriptionJSON(const Module& module, const std::vector<EffectReport>& effects, std::ostream& out) {
  const Collection& collection = module.Description();
  out << "{\n";
  out << "  \"module\": " << JSONString(module.Path()) << ",\n";
  out << "  \"sdk_version\": " << JSONString(SDKVersionText(module.SDKVersion())) << ",\n";
  out << "  \"package_names\": [";
  for (size_t i = 0; i < collection.PackageNames().size(); ++i)
    out << (i ? ", " : "") << JSONString(collection.PackageNames()[i]);
  out << "],\n";
  // The raw packed integer, unlike the text output's dotted form.
  out << "  \"package_version\": " << collection.PackageVersion() << ",\n";
  out << "  \"manufacturer_name\": " << JSONString(collection.ManufacturerName()) << ",\n";
  out << "  \"effects\": [";
  for (size_t e = 0; e < effects.size(); ++e) {
    const EffectReport& report = effects[e];
    const EffectDescriptor& effect = *report.effect->descriptor;
    out << (e ? "," : "") << "\n    {\n";
    out << "      \"id\": " << JSONString(report.effect->id) << ",\n";
    out << "      \"names\": [";
    for (size_t i = 0; i < effect.Names().size(); ++i)
      out << (i ? ", " : "") << JSONString(effect.Names()[i]);
    out << "],\n";
    out << "      \"category\": " << effect.Categories() << ",\n";
    out << "      \"creation_procedures\": [";
    size_t p = 0;
    for (const auto& [id, proc] : effect.ProcPtrs())
      out << (p++ ? ", " : "") << "{\"id\": " << id << ", \"kind\": " << JSONString(ProcName(id)) << "}";
    out << "],\n";
    out << "      \"components\": [";
    for (size_t c = 0; c < effect.Components().size(); ++c) {
      const ComponentDescriptor& component = *effect.Components()[c];
      out << (c ? "," : "") << "\n        {\n";
      out << "          \"channels\": " << JSONString(ChannelConfigText(component)) << ",\n";
      // JSON null, not a string, when the component has no render procedure.
      out << "          \"render_procedure\": " << (component.ProcessProc() ? "\"native\"" : "null") << ",\n";
      out << "          \"fields\": [";
      for (size_t i = 0; i < component.Fields().size(); ++i) {
        const ContextField& field = component.Fields()[i];
        out << (i ? ", " : "") << "{\"kind\": " << JSONString(FieldKindName(field.kind))
            << ", \"field\": " << field.field << ", \"size\": " << field.size << "}";
      }
      out << "],\n";
      out << "          \"nodes\": [";
      for (size_t i = 0; i < component.MIDINodes().size(); ++i) {
        const MIDINode& node = component.MIDINodes()[i];
        out << (i ? ", " : "") << "{\"type\": " << JSONString(NodeTypeName(node.type))
            << ", \"name\": " << JSONString(node.name) << ", \"field\": " << node.field
            << ", \"mask\": " << node.channelMask << "}";
      }
      out << "],\n";
      out << "          \"properties\": [";
      if (const PropertyMap* properties = component.Properties()) {
        size_t i = 0;
        for (const auto& [property, value] : properties->Entries()) {
          out << (i++ ? "," : "") << "\n            {\"property\": " << int(property)
              << ", \"name\": " << JSONString(PropertyName(property)) << ", \"value\": " << value;
          // The four characters without their quotes, each non-printable one shown as '?'.
          if (IsFourCCProperty(property))
            out << ", \"text\": " << JSONString(FourCCText(uint32_t(value)).substr(1, 4));
          if (IsStemProperty(property))
            out << ", \"text\": " << JSONString(StemFormatName(uint32_t(value)));
          out << "}";
        }
      }
      out << "\n          ]\n        }";
    }
    out << "\n      ],\n";
    // The key appears only when the instance failed. In that case the parameters and chunks lists
    // carry whatever the report held.
    if (!report.instanceError.empty())
      out << "      \"instance_error\": " << JSONString(report.instanceError) << ",\n";
    out << "      \"master_bypass_id\": " << JSONString(report.masterBypassID) << ",\n";
    out << "      \"parameters\": [";
    for (size_t i = 0; i < report.parameters.size(); ++i) {
      const ParameterInfo& parameter = report.parameters[i];
      out << (i ? "," : "") << "\n        {\"id\": " << JSONString(parameter.id)
          << ", \"name\": " << JSONString(parameter.name) << ", \"min\": " << JSONString(parameter.minText)
          << ", \"max\": " << JSONString(parameter.maxText)
          << ", \"default\": " << JSONString(parameter.defaultText)
          << ", \"default_normalized\": " << JSONNumber(parameter.defaultNormalized)
          << ", \"steps\": " << parameter.steps
          << ", \"automatable\": " << (parameter.automatable ? "true" : "false")
          << ", \"unit\": " << JSONString(parameter.forms.unit) << ", \"texts\": [";
      for (size_t t = 0; t < parameter.forms.steps.size(); ++t)
        out << (t ? ", " : "") << JSONString(parameter.forms.steps[t].text);
      out << "]}";
    }
    out << "\n      ],\n";
    out << "      \"chunks\": [";
    for (size_t i = 0; i < report.chunks.size(); ++i) {
      out << (i ? ", " : "") << "{\"id\": " << JSONString(FourCCText(report.chunks[i].id).substr(1, 4))
          << ", \"size\": " << report.chunks[i].size << "}";
    }
    out << "]\n    }";
  }
  out << "\n  ]\n}\n";
}

// Exit codes: kExitUsage for a bad command line, kExitFailure for a module that will not load, a
// failed write or an instance error, and 0 otherwise.
int RunDescribe(const std::vector<std::string>& args) {
  Arguments arguments;
  std::string error;
  const std::vector<OptionSpec> specs = {
      {"json", 0, false}, {"module", 'm', true}, {"verbose", 'v', false}, {"help", 'h', false}};
  // Parse leaves error empty when it succeeded, so an empty message means the fault was a
  // positional argument.
  if (!arguments.Parse(args, specs, error) || !arguments.Positionals().empty()) {
    std::cerr << "velmo-host describe: " << (error.empty() ? "takes no file argument" : error) << "\n\n"
              << kDescribeHelp;
    return kExitUsage;
  }
  if (arguments.Has("help")) {
    std::cout << kDescribeHelp;
    return 0;
  }
  // An empty name, as an unset variable in a script gives, names no file.
  if (arguments.Has("module") && arguments.Value("module").empty()) {
    std::cerr << "velmo-host describe: --module takes a file name\n\n" << kDescribeHelp;
    return kExitUsage;
  }
  Module module;
  // Echo must be set before OpenModule so that traces from loading are shown too.
  module.Services().SetEcho(arguments.Has("verbose"));
  if (!OpenModule(module, arguments.Value("module"), error)) {
    std::cerr << "velmo-host describe: " << error << "\n";
    return kExitFailure;
  }
  // A fixed 48 kHz sample rate is used to create the instances that are only described.
  const std::vector<EffectReport> reports = MakeEffectReports(module, 48000.0);
  if (arguments.Has("json"))
    WriteDescriptionJSON(module, reports, std::cout);
  else
    WriteDescriptionText(module, reports, std::cout);
  // Flushing before the check lets a failed write, such as to a closed pipe, show in the stream
  // state and end with kExitFailure.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "velmo-host describe: the description could not be written\n";
    return kExitFailure;
  }
  // The description is written first, so output is complete even when an instance failed. Only the
  // first instance error is reported.
  for (const EffectReport& report : reports) {
    if (!report.instanceError.empty()) {
      std::cerr << "velmo-host describe: " << report.instanceError << "\n";
      return kExitFailure;
    }
  }
  return 0;
}

} // namespace host
