// The module's description through a test host that can fail any single call: the registration's
// normal path, its combined and ignored results, the failures that end it, and the creation
// procedures it registers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "AAX_Exception.h"
#include "AAX_Exports.h"
#include "AAX_IEffectGUI.h"
#include "AAX_IEffectParameters.h"
#include "AAX_Registration.h"
#include "AAX_StringUtilities.h"
#include "CACFUnknown.h"
#include "DescriptionHost.h"
#include "VelmoDescribe.h"

namespace {

using namespace description_host;

// Only the creation calls differ: when NewDescriptor, NewComponentDescriptor or NewPropertyMap
// fails, the registration ends with AAX_ERROR_NULL_OBJECT instead, as the cases below expect.
constexpr AAX_Result kFailure = AAX_ERROR_INVALID_ARGUMENT; // the code every injected failure gives
// The identifier the normal registration adds the effect under, compared with the first half of
// the collection's effect pair.
constexpr const char* kEffect = "com.BrightmereAudio.aax.Velmo";

// The exact log of one component's description, 19 calls in order; the three arguments are the
// only values that differ between the two components: the stem value written under both 51 and 52,
// and the values of properties 13 and 14.
std::vector<std::string> ComponentCalls(const char* stem, const char* native, const char* audioSuite) {
  return {"NewComponentDescriptor",
          "AddAudioIn 0",
          "AddAudioOut 1",
          "AddAudioBufferLength 2",
          "AddPrivateData 3 8",
          "AddMIDINode 3 Transport 0x0000FFFF",
          "NewPropertyMap",
          "AddProperty 56=0x00000000",
          std::string("AddProperty 51=") + stem,
          std::string("AddProperty 52=") + stem,
          "AddProperty 60=0x00000001",
          "AddProperty 300=0x00000001",
          "AddProperty 306=0x00000001",
          "AddProperty 11=0x5161726E",
          "AddProperty 12=0x56454D31",
          std::string("AddProperty 13=") + native,
          std::string("AddProperty 14=") + audioSuite,
          "AddProcessProc_Native",
          "AddComponent"};
}

// The whole expected log, 47 calls: four effect-level calls, the two components back to back, then
// the two procedures, the effect, the manufacturer and the version.
std::vector<std::string> NormalCalls() {
  std::vector<std::string> calls = {"NewDescriptor", "AddName Velmo", "AddPackageName Velmo",
                                    "AddCategory 1"};
  for (const auto& call : ComponentCalls("0x00000001", "0x49454631", "0x49454131"))
    calls.push_back(call);
  for (const auto& call : ComponentCalls("0x00010002", "0x49454632", "0x49454132"))
    calls.push_back(call);
  for (const char* call : {"AddProcPtr 0", "AddProcPtr 1", "AddEffect com.BrightmereAudio.aax.Velmo",
                           "SetManufacturerName Brightmere Audio", "SetPackageVersion 0x00050000"})
    calls.push_back(call);
  return calls;
}

// The trace line written when the registration ends in failure; for example,
// AAX_ERROR_INVALID_CHUNK_ID gives "AAXRegisterPlugin exception caught: AAX_ERROR_INVALID_CHUNK_ID
// (-20007)", as the outcome cases spell out.
std::string Caught(AAX_Result result) {
  return "AAXRegisterPlugin exception caught: " + std::string(AAX::AsStringResultWithNumber(result));
}

// Each test gets a fresh log, collection and recording services, so call counts, assertions and
// traces start empty.
class RegistrationTest : public ::testing::Test {
protected:
  // Startup hands the recording services to ACF before any registration; without them nothing is
  // reported, as WithoutHostServicesNothingIsReported shows.
  void SetUp() override { ACFStartup(&services); }
  void TearDown() override { ACFShutdown(); }

  // Goes through the exported entry ACFRegisterPlugin, so the module's own description runs; on
  // success `handed` receives the collection, otherwise it must come back null.
  AAX_Result Register() {
    handed = reinterpret_cast<AAX_ICollection*>(&services); // anything but null, to see it cleared
    return ACFRegisterPlugin(&collection, &handed);
  }
  // Each assertion must come from the describe source with this text and flag; only the line
  // numbers are returned, in the order raised, so cases can say where each failure was reported.
  std::vector<int32_t> AssertionLines() const {
    std::vector<int32_t> lines;
    for (const auto& assertion : services.assertions) {
      EXPECT_EQ(assertion.file, "IPlug\\AAX\\IPlugAAX_Describe");
      EXPECT_EQ(assertion.note, "err == AAX_SUCCESS");
      EXPECT_EQ(assertion.flags, 1);
      lines.push_back(assertion.line);
    }
    return lines;
  }

  // Declared before `collection`, which takes it by reference when constructed; members are
  // initialised in declaration order.
  CallLog log;
  Collection collection{log};
  RecordingHostServices services;
  AAX_ICollection* handed = nullptr;
};

TEST_F(RegistrationTest, NormalRegistrationDescribesOneEffectWithTwoComponents) {
  ASSERT_EQ(Register(), AAX_SUCCESS);
  EXPECT_EQ(handed, &collection);
  EXPECT_EQ(log.Calls(), NormalCalls());
  EXPECT_TRUE(services.assertions.empty());
  EXPECT_TRUE(services.traces.empty());

  ASSERT_EQ(collection.effects.size(), 1u);
  EXPECT_EQ(collection.effects[0].first, kEffect);
  const EffectDescriptor& effect = *collection.effects[0].second;
  EXPECT_EQ(effect.names, std::vector<std::string>{"Velmo"});
  EXPECT_EQ(effect.categories, std::vector<uint32_t>{AAX_ePlugInCategory_EQ});
  EXPECT_EQ(collection.packageNames, std::vector<std::string>{"Velmo"});
  EXPECT_EQ(collection.manufacturerName, "Brightmere Audio");
  EXPECT_EQ(collection.packageVersion, 0x00050000u);

  ASSERT_EQ(effect.components.size(), 2u);
  for (const ComponentDescriptor* component : effect.components) {
    EXPECT_NE(component->processProc, nullptr);
    // Both components share one process procedure.
    EXPECT_EQ(component->processProc, effect.components[0]->processProc);
    ASSERT_NE(component->processProperties, nullptr);
    // The transport node is the only node: no MIDI input or output, so "Velmo Midi" never appears.
    ASSERT_EQ(component->nodes.size(), 1u);
    EXPECT_EQ(component->nodes[0].type, AAX_eMIDINodeType_Transport);
    EXPECT_EQ(component->nodes[0].name, "Transport");
    EXPECT_EQ(component->nodes[0].mask, 0xffffu);
    AAX_CPropertyValue value = 0;
    EXPECT_FALSE(component->processProperties->GetProperty(AAX_eProperty_SupportsSideChainInput, &value));
    EXPECT_FALSE(component->processProperties->GetProperty(AAX_eProperty_HybridOutputStemFormat, &value));
  }

  // The creation procedures: the instance factory under 0 and the editor under 1, also answered by
  // the class factory entry point.
  ASSERT_EQ(effect.procs.size(), 2u);
  // The parameters entry must be this module's CreateEffectParameters itself.
  EXPECT_EQ(effect.procs.at(AAX_eProcPtrID_Create_EffectParameters),
            reinterpret_cast<AAX_CProcPtr>(&CreateEffectParameters));
  EXPECT_NE(effect.procs.at(AAX_eProcPtrID_Create_EffectGUI), nullptr);
  // The class factory entry point must return, for each registered ID, the same pointer the
  // description registered.
  for (const auto& [id, proc] : effect.procs) {
    AAX_CProcPtr factory = nullptr;
    EXPECT_EQ(ACFGetClassFactory(id, &factory), AAX_SUCCESS);
    EXPECT_EQ(factory, proc);
  }
  AAX_CProcPtr none = nullptr;
  // An ID with nothing registered under it is refused, and the registration's results do not
  // change that.
  EXPECT_EQ(ACFGetClassFactory(7, &none), AAX_ERROR_INVALID_ARGUMENT);
}

// Without an effect descriptor nothing else is attempted: the log holds that one call, `handed` is
// cleared and only the caught trace appears.
TEST_F(RegistrationTest, CollectionWithoutEffectDescriptorGivesNullObjectAndNothingElse) {
  log.FailCall("NewDescriptor", 1, kFailure);
  EXPECT_EQ(Register(), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(log.Calls(), std::vector<std::string>{"NewDescriptor"});
  EXPECT_EQ(handed, nullptr);
  EXPECT_EQ(services.traces, std::vector<std::string>{Caught(AAX_ERROR_NULL_OBJECT)});
}

// A step whose result enters the combined result: the description goes on, reports the failure
// after each later component and at the effect step, and does not add the effect.
struct CombinedCase {
  // The name of the call to fail, matched as a prefix of the logged call.
  const char* kind;
  // Which occurrence of that call fails, counting from 1.
  int occurrence;
  // The assertion lines expected, in order.
  std::vector<int32_t> lines;
};
// Lets gtest print a case as its kind and occurrence, such as "AddProcPtr2", the same text the
// instantiation uses as the test name.
void PrintTo(const CombinedCase& c, std::ostream* os) {
  *os << c.kind << c.occurrence;
}

class CombinedFailure : public RegistrationTest, public ::testing::WithParamInterface<CombinedCase> {};

TEST_P(CombinedFailure, IsReportedAndKeepsTheEffectOut) {
  const CombinedCase c = GetParam();
  log.FailCall(c.kind, c.occurrence, kFailure);
  EXPECT_EQ(Register(), kFailure);
  EXPECT_EQ(handed, nullptr);
  EXPECT_EQ(AssertionLines(), c.lines);
  // Both components are still described despite the earlier failure.
  EXPECT_EQ(log.Count("AddComponent"), 2);
  EXPECT_EQ(log.Count("AddProcPtr"), 2);
  EXPECT_TRUE(collection.effects.empty());
  // Adding the effect is tried only when everything before succeeded.
  EXPECT_EQ(log.Count("AddEffect"), std::string(c.kind) == "AddEffect" ? 1 : 0);
  // The manufacturer name and version are still set after a failure that enters the combined
  // result.
  EXPECT_EQ(collection.manufacturerName, "Brightmere Audio");
  EXPECT_EQ(collection.packageVersion, 0x00050000u);
  EXPECT_EQ(services.traces, std::vector<std::string>{Caught(kFailure)});
}

// AddName and AddCategory fail before the components, so each component's report and the effect
// step's report appear (236, 236, 251); a failing AddProcPtr or AddEffect comes after the
// components, so only the effect step reports (251).
INSTANTIATE_TEST_SUITE_P(
    Steps, CombinedFailure,
    ::testing::Values(CombinedCase{"AddName", 1, {236, 236, 251}},
                      CombinedCase{"AddCategory", 1, {236, 236, 251}}, CombinedCase{"AddProcPtr", 1, {251}},
                      CombinedCase{"AddProcPtr", 2, {251}}, CombinedCase{"AddEffect", 1, {251}}),
    [](const auto& info) { return std::string(info.param.kind) + std::to_string(info.param.occurrence); });

// The two codes come back OR'd together, not as the first or the last; the effect step still
// reports once, after the two component reports caused by AddName.
TEST_F(RegistrationTest, TwoFailingStepsGiveTheBitwiseOrOfTheirResults) {
  log.FailCall("AddName", 1, AAX_ERROR_INVALID_PARAMETER_ID);
  log.FailCall("AddProcPtr", 2, AAX_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(Register(), AAX_Result(AAX_ERROR_INVALID_PARAMETER_ID | AAX_ERROR_NULL_ARGUMENT));
  EXPECT_EQ(AssertionLines(), (std::vector<int32_t>{236, 236, 251}));
  EXPECT_EQ(log.Count("AddEffect"), 0);
}

// Calls whose results never enter the combined result.
class IgnoredFailure : public RegistrationTest, public ::testing::WithParamInterface<const char*> {};

// A failure of any of these leaves the result successful, raises no assertion and still adds the
// effect.
TEST_P(IgnoredFailure, LeavesTheRegistrationSuccessful) {
  log.FailCall(GetParam(), 1, kFailure);
  EXPECT_EQ(Register(), AAX_SUCCESS);
  EXPECT_EQ(handed, &collection);
  EXPECT_TRUE(services.assertions.empty());
  EXPECT_EQ(collection.effects.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Calls, IgnoredFailure,
                         ::testing::Values("AddPackageName", "SetManufacturerName", "SetPackageVersion"));

// A failing step of a component's description is thrown and ends the whole registration at once.
struct ComponentCase {
  const char* kind;
  int occurrence;
  AAX_Result result; // what the registration ends with
  // AddComponent calls logged, the failing one included: 1 when the first AddComponent fails or
  // when the failure lies in the second component.
  int addComponentCalls;
};
void PrintTo(const ComponentCase& c, std::ostream* os) {
  *os << c.kind << c.occurrence;
}

class ComponentFailure : public RegistrationTest, public ::testing::WithParamInterface<ComponentCase> {};

TEST_P(ComponentFailure, EndsTheRegistrationWithItsResult) {
  const ComponentCase c = GetParam();
  log.FailCall(c.kind, c.occurrence, kFailure);
  EXPECT_EQ(Register(), c.result);
  EXPECT_EQ(handed, nullptr);
  // Nothing after the failing call: no further component, procedure, effect, name or version.
  EXPECT_EQ(log.Calls().back().rfind(c.kind, 0), 0u) << log.Calls().back();
  EXPECT_EQ(log.Count("AddComponent"), c.addComponentCalls);
  EXPECT_EQ(log.Count("AddProcPtr"), 0);
  EXPECT_EQ(log.Count("AddEffect"), 0);
  EXPECT_EQ(log.Count("SetManufacturerName"), 0);
  EXPECT_EQ(log.Count("SetPackageVersion"), 0);
  // Thrown failures bypass the combined result, so no assertion is raised; the trace shows the
  // throw and then the catch.
  EXPECT_TRUE(services.assertions.empty());
  const std::string name = AAX::AsStringResultWithNumber(c.result);
  EXPECT_EQ(services.traces,
            (std::vector<std::string>{"AAX_CheckedResult - throwing " + name, Caught(c.result)}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ComponentFailure,
    ::testing::Values(ComponentCase{"NewComponentDescriptor", 1, AAX_ERROR_NULL_OBJECT, 0},
                      ComponentCase{"AddAudioIn", 1, kFailure, 0},
                      ComponentCase{"AddPrivateData", 1, kFailure, 0},
                      ComponentCase{"AddMIDINode", 1, kFailure, 0},
                      ComponentCase{"NewPropertyMap", 1, AAX_ERROR_NULL_OBJECT, 0},
                      ComponentCase{"AddProperty", 1, kFailure, 0},  // 56, latency
                      ComponentCase{"AddProperty", 3, kFailure, 0},  // 52, output stem format
                      ComponentCase{"AddProperty", 10, kFailure, 0}, // 14, AudioSuite identifier
                      ComponentCase{"AddProcessProc_Native", 1, kFailure, 0},
                      ComponentCase{"AddComponent", 1, kFailure, 1},
                      ComponentCase{"AddProperty", 11, kFailure, 1}), // the second component's first
    [](const auto& info) { return std::string(info.param.kind) + std::to_string(info.param.occurrence); });

// With ACF shut down the failure still comes back as the result, but no assertion or trace reaches
// the recording services.
TEST_F(RegistrationTest, WithoutHostServicesNothingIsReported) {
  ACFShutdown();
  log.FailCall("AddName", 1, kFailure);
  EXPECT_EQ(Register(), kFailure);
  EXPECT_TRUE(services.assertions.empty());
  EXPECT_TRUE(services.traces.empty());
}

// The registration's handling of whatever the description gives back.
struct OutcomeCase {
  const char* name;
  AAX_CDescribeEffectsProc describe;
  AAX_Result result;
  // Null means no trace is expected at all.
  const char* trace; // null: none
};
void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.name;
}

// Each procedure below ends the description in one way: success, a returned code, or one of four
// kinds of exception.
AAX_Result Succeeds(AAX_ICollection*) {
  return AAX_SUCCESS;
}
AAX_Result Fails(AAX_ICollection*) {
  return AAX_ERROR_INVALID_CHUNK_ID;
}
AAX_Result ThrowsResult(AAX_ICollection*) {
  throw AAX::Exception::ResultError(AAX_ERROR_INVALID_PARAMETER_ID);
}
AAX_Result ThrowsAny(AAX_ICollection*) {
  throw AAX::Exception::Any("describing went wrong");
}
AAX_Result ThrowsStd(AAX_ICollection*) {
  throw std::runtime_error("out of luck");
}
AAX_Result ThrowsOther(AAX_ICollection*) {
  throw 42;
}

class RegistrationOutcome : public RegistrationTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Calls AAX_RegisterPlugin with the case's procedure instead of the module's description; `handed`
// must hold the collection only on success.
TEST_P(RegistrationOutcome, GivesTheResultAndTrace) {
  const OutcomeCase c = GetParam();
  EXPECT_EQ(AAX_RegisterPlugin(&collection, &handed, c.describe), c.result);
  EXPECT_EQ(handed, c.result == AAX_SUCCESS ? &collection : nullptr);
  if (c.trace)
    EXPECT_EQ(services.traces,
              std::vector<std::string>{std::string("AAXRegisterPlugin exception caught: ") + c.trace});
  else
    EXPECT_TRUE(services.traces.empty());
}

// A returned code and a thrown ResultError keep their code and trace its name; AAX::Exception::Any
// and std exceptions become AAX_ERROR_UNKNOWN_EXCEPTION traced with their message, and anything
// else the same code traced as "unknown".
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RegistrationOutcome,
    ::testing::Values(OutcomeCase{"Success", Succeeds, AAX_SUCCESS, nullptr},
                      OutcomeCase{"Result", Fails, AAX_ERROR_INVALID_CHUNK_ID,
                                  "AAX_ERROR_INVALID_CHUNK_ID (-20007)"},
                      OutcomeCase{"ResultError", ThrowsResult, AAX_ERROR_INVALID_PARAMETER_ID,
                                  "AAX_ERROR_INVALID_PARAMETER_ID (-20001)"},
                      OutcomeCase{"Any", ThrowsAny, AAX_ERROR_UNKNOWN_EXCEPTION, "describing went wrong"},
                      OutcomeCase{"StdException", ThrowsStd, AAX_ERROR_UNKNOWN_EXCEPTION, "out of luck"},
                      OutcomeCase{"Unknown", ThrowsOther, AAX_ERROR_UNKNOWN_EXCEPTION, "unknown"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs outside the fixture, with no host services started; a null collection is refused with
// AAX_ERROR_NULL_ARGUMENT and `handed` stays null.
TEST(RegistrationArguments, NullCollectionIsRefused) {
  AAX_ICollection* handed = nullptr;
  EXPECT_EQ(ACFRegisterPlugin(nullptr, &handed), AAX_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(handed, nullptr);
}

} // namespace
