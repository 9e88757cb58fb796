// Feeds arbitrary bytes to the set-chunk call of a fresh instance, then checks that every parameter
// and every signal-path setting stays within its range and that the instance still saves and
// processes normally.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "VelmoTestSupport.h"

namespace {

// Prints the reason, then aborts, so the fuzzer records the input as a crash.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "chunk fuzzer: %s\n", what.c_str());
  std::abort();
}

void CheckParameters(const Velmo& velmo) {
  for (int i = 0; i < velmo.NParams(); ++i) {
    const iplug::IParam* param = velmo.GetParam(i);
    const double value = param->Value();
    // NaN is tested first, as every comparison with NaN is false and would let it pass the range
    // check.
    if (std::isnan(value) || value < param->GetMin() || value > param->GetMax())
      Fail("parameter " + std::to_string(i) + " out of range");
    // A stepped parameter must also hold a whole value.
    if (param->GetStepped() && value != std::round(value))
      Fail("stepped parameter " + std::to_string(i) + " not whole");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 4096 bytes are skipped as passing.
  if (size > 4096)
    return 0;
  velmo_test::VelmoPtr velmo = velmo_test::MakeVelmo();
  test_host::FakeController controller;
  test_host::FakeAutomation automation;
  velmo->Initialize(&controller, &automation);

  const std::vector<uint8_t> bytes(data, data + size);
  // Any bytes at all under the instance's own identifier must be accepted; a failure return counts
  // as a fault.
  if (test_host::RestoreChunk(*velmo, velmo_test::kVelmoChunkID, bytes) != AAX_SUCCESS)
    Fail("a chunk under the right identifier was refused");

  CheckParameters(*velmo);
  std::string failure;
  if (!velmo_test::SettingsInRange(velmo->GetSignalPathSettings(), &failure))
    Fail("setting out of range: " + failure);
  // Whatever was restored, a save must come back at its fixed 116 bytes.
  if (test_host::SaveChunk(*velmo, velmo_test::kVelmoChunkID).size() != 116)
    Fail("the saved chunk is not 116 bytes");

  // One buffer of 64 samples at 0.25 feeds both inputs. Every output sample on both channels must
  // be finite.
  std::vector<float> in(64, 0.25f), outL(64), outR(64);
  test_host::Render<float>(iplug::AAX_CIPlugParameters::StaticRenderAudio, velmo.get(),
                           {in.data(), in.data()}, {outL.data(), outR.data()}, 64);
  for (size_t i = 0; i < outL.size(); ++i)
    if (!std::isfinite(outL[i]) || !std::isfinite(outR[i]))
      Fail("processing gave a sample that is not finite");
  return 0;
}
