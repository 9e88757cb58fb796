// Parameters and state as hosts and validators handle them: random and hostile values through the host
// interface and the chunk, state round trips, and what the module describes.
#include <bit>
#include <cmath>
#include <limits>
#include <set>

#include "CheckSupport.h"
#include "Validation.h"

namespace validation {

namespace {

// Block length, in samples, for each instance and its twin.
constexpr int kBlock = 128;

// A value for a normalised set: an end, or somewhere in between.
double NormalizedValue(Random& random) {
  // Returns 0 with three chances in ten, 1 with three in ten, and otherwise a uniform value, so
  // the ends of the range are tried often.
  const int64_t kind = random.Below(10);
  if (kind < 3)
    return 0.0;
  if (kind < 6)
    return 1.0;
  return random.Uniform();
}

// What a hostile host or a damaged file could put into a chunk's parameter slot.
double ChunkSlotValue(Random& random, const ParameterRange& range) {
  // Of the twelve kinds, cases 0 to 9 give hostile or awkward values; only 10 and 11 fall through
  // to a plain value inside the range.
  switch (random.Below(12)) {
  case 0:
    return std::numeric_limits<double>::quiet_NaN();
  case 1:
    return -std::numeric_limits<double>::quiet_NaN();
  case 2:
    return std::bit_cast<double>(0x7ff0000000000001ull); // a signalling NaN
  case 3:
    return std::numeric_limits<double>::infinity();
  case 4:
    return -std::numeric_limits<double>::infinity();
  case 5:
    return random.Chance(0.5) ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
  case 6:
    // The result lies strictly below the minimum, by at least 1e-9 and up to about 1000.
    return range.min - 1000.0 * random.Uniform() - 1e-9;
  case 7:
    return range.max + 1000.0 * random.Uniform() + 1e-9;
  case 8:
    // Gives small multiples of the smallest subnormal, meant to probe denormal handling in the
    // signal path.
    return std::numeric_limits<double>::denorm_min() * double(random.Below(1000));
  case 9: // between two steps, halves included
    // Takes the whole-number floor of a point in the range and adds a fraction. For example, with
    // a range of 0..10 and a uniform draw of 0.37, floor(3.7) = 3; adding 0.5 gives 3.5.
    return std::floor(range.min + random.Uniform() * (range.max - range.min)) +
           (random.Chance(0.3) ? 0.5 : random.Uniform());
  default:
    return range.min + random.Uniform() * (range.max - range.min);
  }
}

// Overwrites the first twelve bytes of the chunk with a width, a height and a scale. The chunk
// must already hold at least twelve bytes, so it is called only after a save has filled it.
void RandomEditorRecord(Random& random, std::vector<char>& chunk) {
  const int32_t width = int32_t(random.Next());
  const int32_t height = random.Chance(0.5) ? int32_t(random.Below(2000)) : int32_t(random.Next());
  const float scale =
      random.Chance(0.8) ? float(random.Uniform() * 4.0) : std::bit_cast<float>(uint32_t(random.Next()));
  std::memcpy(chunk.data(), &width, 4);
  std::memcpy(chunk.data() + 4, &height, 4);
  std::memcpy(chunk.data() + 8, &scale, 4);
}

bool SaveChunk(const host::Instance& instance, std::vector<char>& chunk, CheckResult& result) {
  std::string error;
  // Any failure is recorded in result. The false return lets callers stop, because the later steps
  // need the saved bytes.
  return result.Expect(instance.SaveState(chunk, error), "saving the state failed: " + error);
}

// The host's view of every published parameter: normalised, finite and within 0..1, and the value
// the saved chunk holds.
void CheckPublished(const host::Instance& instance, const std::vector<char>& chunk, CheckResult& result,
                    const std::string& where) {
  // Slot 0 is skipped; only slots 1 onward are read back through their host identifiers.
  for (int index = 1; index < kChunkParameters; ++index) {
    double normalized = -1.0;
    const std::string id = HostID(index);
    if (!result.Expect(instance.Effect()->GetParameterNormalizedValue(id.c_str(), &normalized) == AAX_SUCCESS,
                       where + ": parameter " + id + " gave no value"))
      continue;
    const ParameterRange& range = kChunkRanges[size_t(index)];
    // Maps the chunk value linearly onto 0..1. For example, on a 20..20000 range a held value of
    // 10010 gives (10010 − 20) / 19980 = 0.5.
    const double expected = (ChunkValue(chunk, index) - range.min) / (range.max - range.min);
    result.Expect(normalized >= 0.0 && normalized <= 1.0 && std::fabs(normalized - expected) < 1e-9,
                  where + ": parameter " + id + " (" + range.name + ") shows the host " +
                      std::to_string(normalized) + " while it holds " +
                      std::to_string(ChunkValue(chunk, index)));
  }
}

} // namespace

// Each set changes the parameters, either through the host interface or through a mangled chunk.
// It then checks that the instance reports consistent values, and that it sounds bit-identical to
// a twin that received those values only through its state.
CheckResult CheckParameterFuzz(Session& session) {
  CheckResult result;
  const int64_t sets = session.Scaled(10000);
  Random random(session.Settings().seed + 3);
  std::string error;
  auto instance = session.NewInstance(48000.0, error);
  auto twin = session.NewInstance(48000.0, error);
  if (!result.Expect(instance && twin, error))
    return result;
  // Can be empty, in which case master bypass is never toggled.
  const std::string bypassID = instance->MasterBypassID();
  Processor processor(instance->Effect(), session.ProcFor(2), 2, 32, kBlock);
  Processor twinProcessor(twin->Effect(), session.ProcFor(2), 2, 32, kBlock);

  int64_t normalizedSets = 0, chunkSets = 0, hostileValues = 0, blocks = 0, differing = 0, outOfRange = 0;
  int64_t nonFinite = 0;
  bool masterBypass = false;
  std::vector<char> chunk;
  for (int64_t set = 0; set < sets; ++set) {
    const std::string where = "set " + std::to_string(set);
    if (random.Chance(0.5)) {
      ++normalizedSets;
      for (int index = 1; index < kChunkParameters; ++index) {
        double value = NormalizedValue(random);
        const bool hostile = random.Chance(0.05);
        // About one value in twenty is replaced by an out-of-range or non-finite value. Refusing
        // such a value is allowed, so its result is not checked.
        if (hostile) {
          const double values[] = {-0.5, 1.5, std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity()};
          value = values[random.Below(5)];
          ++hostileValues;
        }
        const AAX_Result accepted =
            instance->Effect()->SetParameterNormalizedValue(HostID(index).c_str(), value);
        if (!hostile)
          result.Expect(accepted == AAX_SUCCESS,
                        where + ": parameter " + HostID(index) + " refused " + std::to_string(value));
      }
      // Master bypass is set directly on both instances, so the twin comparison does not depend on
      // the chunk carrying it.
      if (!bypassID.empty() && random.Chance(0.05)) {
        masterBypass = !masterBypass;
        instance->Effect()->SetParameterNormalizedValue(bypassID.c_str(), masterBypass ? 1.0 : 0.0);
        twin->Effect()->SetParameterNormalizedValue(bypassID.c_str(), masterBypass ? 1.0 : 0.0);
      }
    } else {
      ++chunkSets;
      // Starts from the instance's own saved state. It then corrupts the editor record and about
      // 70% of the slots, slot 0 included, before loading the result back.
      if (!SaveChunk(*instance, chunk, result))
        return result;
      RandomEditorRecord(random, chunk);
      for (int index = 0; index < kChunkParameters; ++index) {
        if (random.Chance(0.7))
          PutChunkValue(chunk, index, ChunkSlotValue(random, kChunkRanges[size_t(index)]));
      }
      hostileValues += kChunkParameters;
      result.Expect(instance->LoadState(chunk, error), where + ": " + error);
    }

    // The parameters as the instance holds them; a twin given them through its chunk must sound the
    // same, so the instance's signal path took exactly what its parameters say.
    std::vector<char> saved;
    // Re-saving captures what the instance actually kept after clamping or rejecting the values.
    // Everything below compares against this chunk, not against what was sent.
    if (!SaveChunk(*instance, saved, result))
      return result;
    std::string fault;
    if (!ChunkInRange(saved, fault)) {
      result.Fail(where + ": " + fault);
      ++outOfRange;
    }
    CheckPublished(*instance, saved, result, where);
    result.Expect(twin->LoadState(saved, error), where + ": the twin refused the state: " + error);

    bool differs = false;
    // Both processors get identical noise in each of the five blocks, so any difference must come
    // from the parameter state.
    for (int b = 0; b < 5; ++b) {
      FillNoise(processor, random, kBlock, 0.5);
      for (int c = 0; c < 2; ++c)
        std::copy(processor.Input(c), processor.Input(c) + kBlock, twinProcessor.Input(c));
      const BlockStats stats = processor.Process(kBlock);
      twinProcessor.Process(kBlock);
      nonFinite += stats.nonFinite;
      if (stats.nonFinite > 0)
        result.Fail(where + ", block " + std::to_string(b) + ": " + std::to_string(stats.nonFinite) +
                    " output samples not finite");
      // Stops at the first differing sample. The flag then stays set, so later blocks skip the
      // comparison but still process and count non-finite output.
      for (int c = 0; c < 2 && !differs; ++c) {
        for (int i = 0; i < kBlock; ++i) {
          // The comparison is on bits, so 0.0 against −0.0, or NaNs with different payloads, also
          // count as a difference.
          if (std::bit_cast<uint64_t>(processor.Output(c, i)) !=
              std::bit_cast<uint64_t>(twinProcessor.Output(c, i))) {
            differs = true;
            break;
          }
        }
      }
      ++blocks;
    }
    if (differs) {
      ++differing;
      result.Fail(where + ": the output differs from a twin given the same parameter values");
    }
    // Latency is checked only without master bypass. The expected value is 64 when the saved
    // oversampling and bypass slots are both exactly 1.0, and 0 otherwise.
    if (!masterBypass) {
      const bool latent =
          ChunkValue(saved, kOversamplingIndex) == 1.0 && ChunkValue(saved, kBypassIndex) == 1.0;
      const int32_t latency = instance->HostController().Latency();
      result.Expect(latency == (latent ? 64 : 0),
                    where + ": the instance reports a latency of " + std::to_string(latency) +
                        " with Oversampling " + std::to_string(ChunkValue(saved, kOversamplingIndex)) +
                        " and Bypass " + std::to_string(ChunkValue(saved, kBypassIndex)));
    }
  }
  result.figure = Grouped(sets) + " sets (" + Grouped(normalizedSets) + " normalised, " + Grouped(chunkSets) +
                  " through the chunk, " + Grouped(hostileValues) +
                  " hostile values) x 5 blocks: " + Grouped(nonFinite) + " samples not finite, " +
                  Grouped(outOfRange) + " sets out of range, " + Grouped(differing) +
                  " sets after which the output differs from a twin given the same values through its state";
  return result;
}

// Each trip puts the instance into a random valid state and saves it. The saved state is loaded
// into a new instance, which saves again; the two chunks must match byte for byte.
CheckResult CheckState(Session& session) {
  CheckResult result;
  const int64_t trips = session.Scaled(1000);
  Random random(session.Settings().seed + 5);
  std::string error;
  auto instance = session.NewInstance(48000.0, error);
  if (!result.Expect(instance != nullptr, error))
    return result;

  int64_t differing = 0, steppedOff = 0;
  std::vector<char> saved, again;
  for (int64_t trip = 0; trip < trips; ++trip) {
    const std::string where = "round trip " + std::to_string(trip);
    // Half the trips set normalised values through the host interface. The other half write
    // in-range, often non-whole, values straight into every chunk slot.
    if (random.Chance(0.5)) {
      for (int index = 1; index < kChunkParameters; ++index)
        instance->Effect()->SetParameterNormalizedValue(HostID(index).c_str(), NormalizedValue(random));
    } else {
      // Values anywhere in range, whole or not, and an editor record.
      if (!SaveChunk(*instance, saved, result))
        return result;
      RandomEditorRecord(random, saved);
      for (int index = 0; index < kChunkParameters; ++index) {
        const ParameterRange& range = kChunkRanges[size_t(index)];
        PutChunkValue(saved, index, range.min + random.Uniform() * (range.max - range.min));
      }
      result.Expect(instance->LoadState(saved, error), where + ": " + error);
    }
    if (!SaveChunk(*instance, saved, result))
      return result;
    // A new instance on every trip keeps earlier loads from leaving any state behind.
    auto fresh = session.NewInstance(48000.0, error);
    if (!result.Expect(fresh != nullptr, where + ": " + error))
      continue;
    result.Expect(fresh->LoadState(saved, error), where + ": the fresh instance refused the state: " + error);
    if (!SaveChunk(*fresh, again, result))
      return result;
    // A mismatch is also counted when the first save has the wrong size, even if both saves agree.
    if (saved.size() != kChunkBytes || again != saved) {
      ++differing;
      result.Fail(where + ": saved " + std::to_string(saved.size()) + " bytes, the fresh instance saved " +
                  std::to_string(again.size()) +
                  (again.size() == saved.size() ? " different bytes" : " bytes"));
    }
    for (int index = 1; index < kChunkParameters; ++index) {
      if (!kChunkRanges[size_t(index)].stepped)
        continue;
      // The two start values differ, so if either read fails and leaves its value untouched, the
      // pair still counts as not exact.
      double original = -1.0, restored = -2.0;
      const std::string id = HostID(index);
      instance->Effect()->GetParameterNormalizedValue(id.c_str(), &original);
      fresh->Effect()->GetParameterNormalizedValue(id.c_str(), &restored);
      // A stepped parameter must agree both in its normalised value and in its stored chunk value.
      if (original != restored || ChunkValue(saved, index) != ChunkValue(again, index)) {
        ++steppedOff;
        result.Fail(where + ": stepped parameter " + id + " was " + std::to_string(original) + ", restored " +
                    std::to_string(restored));
      }
    }
  }
  result.figure = Grouped(trips) + " random states saved, loaded into a fresh instance and saved again: " +
                  Grouped(differing) + " of the 116-byte chunks differ, " + Grouped(steppedOff) +
                  " stepped parameters not exact";
  return result;
}

// Compares the loaded module's description with the fixed expected values. It also checks every
// published parameter for a valid identifier, name, step count and default, and checks that each
// chunk slot from 1 onward has a parameter with a matching name and range.
CheckResult CheckDescription(Session& session) {
  CheckResult result;
  const host::Module& module = session.LoadedModule();
  const host::Collection& collection = module.Description();
  result.Expect(collection.Effects().size() == 1,
                "the module describes " + std::to_string(collection.Effects().size()) + " effects, not 1");
  const host::Effect& effect = collection.Effects().front();
  result.Expect(effect.id == "com.BrightmereAudio.aax.Velmo",
                "the effect's identifier is \"" + effect.id + "\"");
  result.Expect(effect.descriptor->Names() == std::vector<std::string>{"Velmo"},
                "the effect is not named \"Velmo\"");
  result.Expect(effect.descriptor->Categories() == AAX_ePlugInCategory_EQ, "the effect's category is not EQ");
  result.Expect(collection.ManufacturerName() == "Brightmere Audio",
                "the manufacturer is \"" + collection.ManufacturerName() + "\"");

  // Stem format and type identifiers of each component, in configuration order.
  struct Expected {
    uint32_t stem;
    AAX_CTypeID native;
    AAX_CTypeID audioSuite;
  };
  const Expected expected[] = {{AAX_eStemFormat_Mono, AAX_FourCC("IEF1"), AAX_FourCC("IEA1")},
                               {AAX_eStemFormat_Stereo, AAX_FourCC("IEF2"), AAX_FourCC("IEA2")}};
  const auto& components = effect.descriptor->Components();
  result.Expect(components.size() == 2,
                "the effect has " + std::to_string(components.size()) + " components, not 2");
  // The i < 2 bound keeps expected from being read past its two entries when more components are
  // described.
  for (size_t i = 0; i < components.size() && i < 2; ++i) {
    const host::PropertyMap* properties = components[i]->Properties();
    const std::string where = "component " + std::to_string(i);
    if (!result.Expect(properties && components[i]->ProcessProc(), where + " has no render procedure"))
      continue;
    // A missing property fails the same way as a wrong value.
    auto expect = [&](AAX_EProperty property, uint32_t value, const char* what) {
      const auto found = properties->Find(property);
      result.Expect(found && uint32_t(*found) == value, where + ": " + what + " is not as described");
    };
    expect(AAX_eProperty_InputStemFormat, expected[i].stem, "the input stem format");
    expect(AAX_eProperty_OutputStemFormat, expected[i].stem, "the output stem format");
    expect(AAX_eProperty_PlugInID_Native, expected[i].native, "the native type identifier");
    expect(AAX_eProperty_PlugInID_AudioSuite, expected[i].audioSuite, "the AudioSuite type identifier");
    expect(AAX_eProperty_ManufacturerID, AAX_FourCC("Qarn"), "the manufacturer identifier");
    expect(AAX_eProperty_ProductID, AAX_FourCC("VEM1"), "the product identifier");
  }

  // Every published parameter.
  const std::vector<host::ParameterInfo>& parameters = session.Parameters();
  std::set<std::string> ids;
  int32_t mostSteps = 0;
  for (const host::ParameterInfo& parameter : parameters) {
    const std::string where = "parameter \"" + parameter.id + "\" (" + parameter.name + ")";
    // insert reports false on a repeated identifier, so a duplicate fails here, and only from its
    // second occurrence.
    result.Expect(!parameter.id.empty() && ids.insert(parameter.id).second,
                  where + ": identifier empty or repeated");
    result.Expect(parameter.id != "1", where + ": the identifier \"1\" is in use");
    result.Expect(!parameter.name.empty(), where + " has no name");
    result.Expect(parameter.steps >= 1 && parameter.steps <= 128,
                  where + " has " + std::to_string(parameter.steps) + " steps");
    mostSteps = std::max(mostSteps, parameter.steps);
    const bool defaultInRange = parameter.defaultNormalized >= 0.0 && parameter.defaultNormalized <= 1.0;
    result.Expect(defaultInRange, where + ": the default " + std::to_string(parameter.defaultNormalized) +
                                      " is outside 0..1");
    // The shown default is parsed from its text only when both bounds are known. If strtod stops
    // at the start of the text, no number was read and the check fails.
    if (parameter.minValue && parameter.maxValue) {
      char* end = nullptr;
      const double shownDefault = std::strtod(parameter.defaultText.c_str(), &end);
      result.Expect(end != parameter.defaultText.c_str() && shownDefault >= *parameter.minValue &&
                        shownDefault <= *parameter.maxValue,
                    where + ": the default " + parameter.defaultText + " is outside " + parameter.minText +
                        " to " + parameter.maxText);
    }
  }
  // The range each identifier shows is the one its chunk slot holds.
  for (int index = 1; index < kChunkParameters; ++index) {
    const ParameterRange& range = kChunkRanges[size_t(index)];
    const std::string id = HostID(index);
    bool found = false;
    for (const host::ParameterInfo& parameter : parameters) {
      if (parameter.id != id)
        continue;
      found = true;
      result.Expect(parameter.name == range.name,
                    "parameter " + id + " is \"" + parameter.name + "\", not \"" + range.name + "\"");
      // The bounds are compared exactly with the chunk slot's range, so they fail if either bound
      // is absent.
      result.Expect(parameter.minValue == range.min && parameter.maxValue == range.max,
                    "parameter " + id + " shows " + parameter.minText + " to " + parameter.maxText);
    }
    // Runs after the inner loop, so a missing identifier fails once, with the slot's range name.
    result.Expect(found, "no parameter " + id + " (" + range.name + ") is published");
  }
  result.figure =
      std::to_string(parameters.size()) + " parameters (unique identifiers " +
      (parameters.empty() ? std::string("none")
                          : "\"" + parameters.front().id + "\" .. \"" + parameters.back().id + "\"") +
      ", at most " + std::to_string(mostSteps) + " steps, defaults in range), " +
      std::to_string(components.size()) + " components (1-1 'IEF1' 'IEA1', 2-2 'IEF2' 'IEA2')";
  return result;
}

} // namespace validation
