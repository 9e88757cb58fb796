// The module file, loaded as a host loads it: what it describes, checked against the tables, and
// velmo-host describe.
#include <memory>

#include "Describe.h"
#include "E2ESupport.h"
#include "HostInstance.h"
#include "ModuleLoader.h"

namespace {

using namespace e2e;

// Opens the module as a host would. Registration must succeed with no assertion reported through
// the module's services. The description must hold one effect with one name, the EQ category,
// creation procedures for parameters and GUI, two components, and a transport MIDI node on each.
TEST(ModuleFile, ExportsTheEntryPointsAndRegistersTheEffect) {
  host::Module module;
  std::string error;
  ASSERT_TRUE(module.Open(kModule, error)) << error;
  EXPECT_EQ(module.RegisterResult(), AAX_SUCCESS);
  EXPECT_TRUE(module.Services().Assertions().empty());

  const host::Collection& collection = module.Description();
  EXPECT_EQ(collection.PackageNames(), std::vector<std::string>{"Velmo"});
  EXPECT_EQ(collection.ManufacturerName(), "Brightmere Audio");
  // Compared as a raw number; the JSON test below expects the same value written in decimal,
  // 327680.
  EXPECT_EQ(collection.PackageVersion(), 0x00050000u);
  ASSERT_EQ(collection.Effects().size(), 1u);
  EXPECT_EQ(collection.Effects()[0].id, "com.BrightmereAudio.aax.Velmo");
  const host::EffectDescriptor& effect = *collection.Effects()[0].descriptor;
  EXPECT_EQ(effect.Names(), std::vector<std::string>{"Velmo"});
  EXPECT_EQ(effect.Categories(), uint32_t(AAX_ePlugInCategory_EQ));
  EXPECT_NE(effect.ProcPtr(AAX_eProcPtrID_Create_EffectParameters), nullptr);
  EXPECT_NE(effect.ProcPtr(AAX_eProcPtrID_Create_EffectGUI), nullptr);

  using Entries = std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>>;
  // Builds the ten properties each component must list. Comparing whole entry vectors checks order
  // as well as values, so a property registered in another order fails. Only the stem format and
  // the two four-character IDs differ between components.
  const auto expected = [](uint32_t stem, const char(&native)[5], const char(&audioSuite)[5]) {
    return Entries{{AAX_eProperty_LatencyContribution, 0},
                   {AAX_eProperty_InputStemFormat, AAX_CPropertyValue(stem)},
                   {AAX_eProperty_OutputStemFormat, AAX_CPropertyValue(stem)},
                   {AAX_eProperty_CanBypass, 1},
                   {AAX_eProperty_UsesClientGUI, 1},
                   {AAX_eProperty_UsesTransport, 1},
                   {AAX_eProperty_ManufacturerID, AAX_CPropertyValue(AAX_FourCC("Qarn"))},
                   {AAX_eProperty_ProductID, AAX_CPropertyValue(AAX_FourCC("VEM1"))},
                   {AAX_eProperty_PlugInID_Native, AAX_CPropertyValue(AAX_FourCC(native))},
                   {AAX_eProperty_PlugInID_AudioSuite, AAX_CPropertyValue(AAX_FourCC(audioSuite))}};
  };
  // Component 0 is mono in and out and component 1 is stereo. Each has its own pair of IDs, and
  // the stereo pair ends in 2.
  ASSERT_EQ(effect.Components().size(), 2u);
  EXPECT_EQ(effect.Components()[0]->Properties()->Entries(), expected(AAX_eStemFormat_Mono, "IEF1", "IEA1"));
  EXPECT_EQ(effect.Components()[1]->Properties()->Entries(),
            expected(AAX_eStemFormat_Stereo, "IEF2", "IEA2"));
  for (const host::ComponentDescriptor* component : effect.Components()) {
    EXPECT_NE(component->ProcessProc(), nullptr);
    ASSERT_EQ(component->MIDINodes().size(), 1u);
    EXPECT_EQ(component->MIDINodes()[0].type, AAX_eMIDINodeType_Transport);
    EXPECT_EQ(component->MIDINodes()[0].name, "Transport");
  }

  // The class factory answers with the procedures the description registered.
  for (AAX_CProcPtrID id : {AAX_eProcPtrID_Create_EffectParameters, AAX_eProcPtrID_Create_EffectGUI}) {
    AAX_CProcPtr proc = nullptr;
    // The factory must hand back the very pointer the description holds for that ID, not merely
    // some non-null procedure.
    EXPECT_EQ(module.GetClassFactory(id, &proc), AAX_SUCCESS);
    EXPECT_EQ(proc, effect.ProcPtr(id));
  }
}

// Two instances at different sample rates must be separate objects. The module must refuse to
// unload while they live and allow it once the inner scope has destroyed them. The first
// instance's parameters and chunk are checked against fixed tables.
TEST(ModuleFile, InstancesPublishTheParametersAndOneChunk) {
  host::Module module;
  std::string error;
  ASSERT_TRUE(module.Open(kModule, error)) << error;
  const host::EffectDescriptor& effect = *module.Description().Effects().at(0).descriptor;
  {
    host::Instance first, second;
    ASSERT_TRUE(first.Create(effect, 48000.0, error)) << error;
    ASSERT_TRUE(second.Create(effect, 44100.0, error)) << error;
    EXPECT_NE(first.Effect(), second.Effect());
    EXPECT_NE(module.CanUnloadNow(), AAX_SUCCESS);

    struct Row {
      const char* id;
      const char* name;
      const char* min;
      const char* max;
      const char* defaultText;
    };
    // One row per parameter, in the order the instance lists them. The master bypass row has no
    // range texts, so the loop checks only its ID, name and automatability.
    const Row rows[] = {{"MasterBypassID", "Master Bypass", nullptr, nullptr, nullptr},
                        {"2", "Low Boost", "0.00dB", "15.00dB", "0.00dB"},
                        {"3", "Mid Boost", "0.00dB", "15.00dB", "0.00dB"},
                        {"4", "Mid Cut", "0.00dB", "15.00dB", "0.00dB"},
                        {"5", "Output", "-15.00dB", "15.00dB", "0.00dB"},
                        {"6", "High Boost", "0", "8", "0"},
                        {"7", "High Cut", "0", "2", "0"},
                        {"8", "Low Cut", "0", "5", "0"},
                        {"9", "Low Frequency", "0", "3", "0"},
                        {"10", "Mid Boost Frequency", "0", "7", "0"},
                        {"11", "Mid Cut Frequency", "0", "7", "0"},
                        {"12", "Oversampling", "0", "1", "0"},
                        {"13", "Bypass", "0", "1", "1"}};
    const std::vector<host::ParameterInfo> parameters = first.Parameters();
    ASSERT_EQ(parameters.size(), std::size(rows));
    for (size_t i = 0; i < parameters.size(); ++i) {
      EXPECT_EQ(parameters[i].id, rows[i].id);
      EXPECT_EQ(parameters[i].name, rows[i].name);
      EXPECT_TRUE(parameters[i].automatable);
      if (!rows[i].min)
        continue;
      EXPECT_EQ(parameters[i].minText, rows[i].min) << rows[i].name;
      EXPECT_EQ(parameters[i].maxText, rows[i].max) << rows[i].name;
      EXPECT_EQ(parameters[i].defaultText, rows[i].defaultText) << rows[i].name;
      // Every ranged parameter, whether it shows dB or small whole numbers, reports 128 steps.
      EXPECT_EQ(parameters[i].steps, 128) << rows[i].name;
    }
    EXPECT_EQ(first.MasterBypassID(), "MasterBypassID");

    const std::vector<host::ChunkInfo> chunks = first.Chunks();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].id, AAX_FourCC("VEM1"));
    // A single 116-byte chunk, tagged with the same four-character code as the product ID.
    EXPECT_EQ(chunks[0].size, 116u);
  }
  EXPECT_EQ(module.CanUnloadNow(), AAX_SUCCESS);
}

class ModuleFileLoad : public HostTest {};

// Each cut of the module file is refused before the loader maps it, which would end this process
// with a bus error.
TEST_F(ModuleFileLoad, ACutFileIsRefusedAtAnyLength) {
  // The cuts run from one byte to one byte short of the whole, with half the file among them. Each
  // cut gets a file of its own name.
  const std::string whole = ReadText(kModule);
  for (const size_t length : {size_t(1), size_t(63), size_t(64), size_t(200), size_t(4096), size_t(100000),
                              whole.size() / 2, whole.size() - 1}) {
    const std::string path = Path("cut-" + std::to_string(length) + ".aaxplugin");
    std::ofstream(path, std::ios::binary) << whole.substr(0, length);
    host::Module module;
    std::string error;
    EXPECT_FALSE(module.Open(path, error)) << length;
    // rfind at position 0 tests only that the error starts with this text; whatever follows the
    // byte count is not checked.
    EXPECT_EQ(error.rfind("cannot load module '" + path + "': the file is cut short: it holds " +
                              std::to_string(length) + " bytes",
                          0),
              0u)
        << error;
  }
}

// The loader answers a load by a name it already knows with the module of that name. Two modules
// loaded at once and the first let go: a third file must still be loaded as itself.
TEST_F(ModuleFileLoad, AnotherFileLoadedAfterOneIsLetGoIsItself) {
  std::string error;
  auto first = std::make_unique<host::Module>();
  host::Module second;
  ASSERT_TRUE(first->Open(kModule, error)) << error;
  ASSERT_TRUE(second.Open(kModule, error)) << error;
  // Releasing the first of two modules opened from the same file must not disturb the second,
  // which is still described at the end.
  first.reset();
  for (int i = 0; i < 3; ++i) {
    host::Module other;
    // The failing module must give its own registration error each time rather than be answered
    // with a module already loaded. Three rounds check that repeated loads behave alike.
    EXPECT_FALSE(other.Open(kFailingModule, error));
    EXPECT_EQ(other.RegisterResult(), AAX_ERROR_INVALID_ARGUMENT) << error;
  }
  EXPECT_EQ(second.Description().Effects().size(), 1u);
}

class Describe : public HostTest {};

TEST_F(Describe, PrintsTheDescriptionAsTextAndJSON) {
  // Host inserts --module and the built module's path after the subcommand. The text form is then
  // checked by fragments: the components as 1-1 and 2-2, property 13 of the stereo component, and
  // the 116-byte chunk.
  const HostRun text = Host({"describe"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  for (const char* line :
       {"Effect \"com.BrightmereAudio.aax.Velmo\"", "  Names       \"Velmo\"",
        "  Category    0x00000001 (EQ)", "Manufacturer  \"Brightmere Audio\"", "  Component 0: 1-1",
        "  Component 1: 2-2", "      13   native type ID             0x49454632 'IEF2'",
        "    'VEM1'  116 bytes"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;

  const HostRun json = Host({"describe", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // The JSON fragments give the package version in decimal and the AudioSuite ID both as a number
  // and as its four characters.
  for (const char* fragment :
       {"\"id\": \"com.BrightmereAudio.aax.Velmo\"", "\"package_version\": 327680", "\"category\": 1",
        "{\"property\": 14, \"name\": \"AudioSuite type ID\", \"value\": 1229275442, \"text\": \"IEA2\"}",
        "{\"id\": \"5\", \"name\": \"Output\", \"min\": \"-15.00dB\", \"max\": \"15.00dB\"",
        "{\"id\": \"VEM1\", \"size\": 116}"})
    EXPECT_NE(json.out.find(fragment), std::string::npos) << fragment;
  // The JSON document must start at the first byte of standard output, with nothing printed before
  // it.
  EXPECT_EQ(json.out.front(), '{');
}

// A path is bytes: the JSON gives each byte that is not UTF-8 as \ufffd and keeps what is.
TEST_F(Describe, JSONIsUTF8ForAPathThatIsNot) {
  const std::string name = "caf\xff\xc3\xa9.aaxplugin";
  fs::copy_file(kModule, dir / name);
  // The module is named by its full path, so the module field in the JSON carries the odd bytes.
  const HostRun run = Process(dir, {"describe", "--json", "--module", Path(name)}).Wait();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("  \"module\": \"" + dir.string() + "/caf\\ufffd\xc3\xa9.aaxplugin\",\n"),
            std::string::npos)
      << run.out;
  // The two bytes of the e with its accent, and no other byte outside ASCII.
  EXPECT_EQ(std::count_if(run.out.begin(), run.out.end(), [](char c) { return (unsigned char)c >= 0x80; }),
            2);
}

TEST_F(Describe, RefusesAnEmptyModuleName) {
  for (const char* option : {"--module=", "-m"}) {
    // '--module=' gives the empty name in the same argument, while '-m' takes it from the next
    // argument. Both must stop with exit 2, the message at the start of standard error, and
    // nothing on standard output.
    std::vector<std::string> args = {"describe", option};
    if (std::string(option) == "-m")
      args.push_back("");
    // Process is used instead of Host, which would add a valid --module ahead of the empty one.
    const HostRun run = Process(dir, args).Wait();
    EXPECT_EQ(run.exitCode, 2) << option;
    EXPECT_EQ(run.err.rfind("velmo-host describe: --module takes a file name\n", 0), 0u) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

TEST_F(Describe, ADescriptionThatCannotBeWrittenFailsTheRun) {
  for (const char* format : {"--json", "--verbose"}) {
    // The shell points standard output at /dev/full before running the host, so every write of the
    // description fails. The host must notice and exit 1, in both the JSON and the verbose text
    // form.
    const HostRun run =
        Process(dir, {"describe", "--module", kModule, format}, {"exec >/dev/full", false}).Wait();
    EXPECT_EQ(run.exitCode, 1) << format;
    EXPECT_NE(run.err.find("velmo-host describe: the description could not be written"), std::string::npos)
        << run.err;
  }
}

} // namespace
