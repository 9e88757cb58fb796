/*
 * Checks channel I/O string parsing, IOConfig's bus accessors and IByteChunk's bounds-checked
 * reads. Describe writes parsed configurations back as text, so each parse case compares its whole
 * result as one string.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IPlugByteChunk.h"
#include "IPlugStructs.h"

using iplug::IOConfig;
using iplug::kInput;
using iplug::kOutput;

namespace {

// Each configuration written back as "in-out" with dot-separated bus counts.
std::string Describe(const std::vector<IOConfig>& configs) {
  // For example, "2.2-2" is two 2-channel input buses and one 2-channel output bus; a config with
  // no input bus prints as "-2".
  std::string text;
  for (const IOConfig& config : configs) {
    if (!text.empty())
      text += ' ';
    for (int b = 0; b < config.NBuses(kInput); ++b)
      text += (b ? "." : "") + std::to_string(config.NChansOnBusSAFE(kInput, b));
    text += '-';
    for (int b = 0; b < config.NBuses(kOutput); ++b)
      text += (b ? "." : "") + std::to_string(config.NChansOnBusSAFE(kOutput, b));
  }
  return text;
}

struct ParseCase {
  const char* text;
  bool ok;
  const char* parsed;
};

class ChannelIOParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ChannelIOParseTest, Parses) {
  // The vector starts with three entries, so an expected "" shows that a failed parse leaves it
  // empty. Three default entries would print as dashes.
  std::vector<IOConfig> configs(3);
  EXPECT_EQ(iplug::ParseChannelIOStr(GetParam().text, configs), GetParam().ok);
  EXPECT_EQ(Describe(configs), GetParam().parsed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelIOParseTest,
                         ::testing::Values(ParseCase{"1-1 2-2", true, "1-1 2-2"},
                                           ParseCase{"  1-1   2-2 ", true, "1-1 2-2"},
                                           ParseCase{"2.2-2", true, "2.2-2"}, ParseCase{"0-2", true, "0-2"},
                                           ParseCase{"-2", true, "-2"}, ParseCase{"", false, ""},
                                           ParseCase{"1", false, ""}, ParseCase{"1-1-1", false, ""},
                                           ParseCase{"1..2-1", false, ""}, ParseCase{"a-1", false, ""},
                                           ParseCase{"1-1 x", false, ""}));

// A bus index past the end reads as 0 channels through the SAFE accessor and as nullptr through
// GetBusInfo.
TEST(IOConfigTest, VelmoConfigurationsHaveOneBusEachWay) {
  std::vector<IOConfig> configs;
  ASSERT_TRUE(iplug::ParseChannelIOStr("1-1 2-2", configs));
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_EQ(configs[1].NBuses(kInput), 1);
  EXPECT_EQ(configs[1].GetTotalNChannels(kOutput), 2);
  EXPECT_EQ(configs[0].NChansOnBusSAFE(kInput, 1), 0) << "a missing bus has no channels";
  EXPECT_EQ(configs[0].GetBusInfo(kOutput, 5), nullptr);
}

TEST(IByteChunkTest, ReadsOnlyWhatIsThere) {
  iplug::IByteChunk chunk;
  const int32_t width = 789;
  const double value = 1.0;
  chunk.Put(&width);
  chunk.Put(&value);
  // The 4-byte int and the 8-byte double are packed with no padding.
  ASSERT_EQ(chunk.Size(), 12);

  int32_t readWidth = 0;
  double readValue = 0.0;
  // Get returns the position just after what it read, 4 and then 12, or -1 with the target left
  // unchanged.
  EXPECT_EQ(chunk.Get(&readWidth, 0), 4);
  EXPECT_EQ(readWidth, 789);
  EXPECT_EQ(chunk.Get(&readValue, 4), 12);
  EXPECT_EQ(readValue, 1.0);

  double untouched = 5.0;
  EXPECT_EQ(chunk.Get(&untouched, 8), -1) << "fewer than 8 bytes remain";
  EXPECT_EQ(chunk.Get(&untouched, -1), -1);
  EXPECT_EQ(chunk.Get(&untouched, 12), -1);
  EXPECT_EQ(untouched, 5.0);
  // Starting at 4 with 2147483646 bytes would overflow int arithmetic; the expected -1 shows the
  // bounds check catches it.
  EXPECT_EQ(chunk.GetBytes(&untouched, 4, 2147483646), -1) << "no overflow past the end";
}

} // namespace
