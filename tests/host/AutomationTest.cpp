// The automation file's format and the rule by which events meet blocks.
#include <gtest/gtest.h>

#include "Automation.h"

namespace {

using host::AutomationEvent;

struct ParseCase {
  const char* name;
  const char* text;
  std::vector<std::tuple<int64_t, std::string, std::string>> events; // frame, parameter, value
};
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class AutomationParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AutomationParse, ReadsEveryLineItShould) {
  std::vector<AutomationEvent> events;
  std::string error;
  ASSERT_TRUE(host::ParseAutomation(GetParam().text, events, error)) << error;
  ASSERT_EQ(events.size(), GetParam().events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& [frame, parameter, value] = GetParam().events[i];
    EXPECT_EQ(events[i].frame, frame);
    EXPECT_EQ(events[i].parameter, parameter);
    EXPECT_EQ(events[i].value, value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, AutomationParse,
    ::testing::Values(
        ParseCase{"Blanks", "0 Output -3\n512\t2\t7.5\n", {{0, "Output", "-3"}, {512, "2", "7.5"}}},
        ParseCase{"NameWithBlanks", "100 Mid Boost Frequency 3", {{100, "Mid Boost Frequency", "3"}}},
        ParseCase{"Commas", " 48000 , Low Boost , 15 \r\n", {{48000, "Low Boost", "15"}}},
        ParseCase{"CommentsAndBlankLines", "# header\n\n  # indented\n7 Bypass 0\n", {{7, "Bypass", "0"}}},
        ParseCase{"Empty", "", {}},
        // Sorted by frame; events at one frame keep the file's order.
        ParseCase{"Order",
                  "900 Output 1\n10 Output 2\n900 Output 3\n10 Bypass 0\n",
                  {{10, "Output", "2"}, {10, "Bypass", "0"}, {900, "Output", "1"}, {900, "Output", "3"}}}),
    [](const auto& info) { return std::string(info.param.name); });

class AutomationError : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(AutomationError, NamesTheLine) {
  std::vector<AutomationEvent> events;
  std::string error;
  EXPECT_FALSE(host::ParseAutomation(GetParam().first, events, error));
  EXPECT_NE(error.find(GetParam().second), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Files, AutomationError,
                         ::testing::Values(std::make_pair("0 Output 1\nOutput 1\n", "line 2"),
                                           std::make_pair("-5 Output 1\n", "'-5' is not a frame"),
                                           std::make_pair("1.5 Output 1\n", "'1.5' is not a frame"),
                                           std::make_pair("12 Output\n", "line 1"),
                                           std::make_pair("12,Output\n", "line 1"),
                                           std::make_pair("99999999999999999999 Output 1\n", "not a frame")));

TEST(AutomationCursor, AppliesEachEventBeforeTheFirstBlockStartingAtOrAfterIt) {
  struct Event {
    int64_t frame;
  };
  const std::vector<Event> events = {{0}, {1}, {511}, {512}, {513}, {2000}};
  host::AutomationCursor<Event> cursor(events);
  std::vector<std::pair<int64_t, int64_t>> applied; // block start, event frame
  for (int64_t start = 0; start < 1536; start += 512)
    cursor.ApplyDue(start, [&](const Event& e) { applied.emplace_back(start, e.frame); });
  const std::vector<std::pair<int64_t, int64_t>> expected = {
      {0, 0}, {512, 1}, {512, 511}, {512, 512}, {1024, 513}};
  EXPECT_EQ(applied, expected);
  EXPECT_EQ(cursor.Remaining(), 1u);
}

} // namespace
