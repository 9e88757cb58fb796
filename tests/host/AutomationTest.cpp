// The automation file's format and the rule by which events meet blocks.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

#include "Automation.h"

namespace {

using host::AutomationEvent;
using host::AutomationFile;

bool Parse(AutomationFile& file, const std::string& text, std::string& error) {
  std::istringstream in(text);
  return file.Parse(in, error);
}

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
  AutomationFile file;
  std::string error;
  ASSERT_TRUE(Parse(file, GetParam().text, error)) << error;
  const std::deque<AutomationEvent>& events = file.Events();
  ASSERT_EQ(events.size(), GetParam().events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& [frame, parameter, value] = GetParam().events[i];
    EXPECT_EQ(events[i].frame, frame);
    EXPECT_EQ(file.Name(events[i]), parameter);
    EXPECT_EQ(file.Value(events[i]), value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, AutomationParse,
    ::testing::Values(
        ParseCase{"Blanks", "0 Output -3\n512\t2\t7.5\n", {{0, "Output", "-3"}, {512, "2", "7.5"}}},
        ParseCase{"NameWithBlanks", "100 Mid Boost Frequency 3", {{100, "Mid Boost Frequency", "3"}}},
        ParseCase{"Commas", " 48000 , Low Boost , 15 \r\n", {{48000, "Low Boost", "15"}}},
        // A number and its unit apart are one value, after a name or an identifier.
        ParseCase{"UnitApart",
                  "0 Output -3 dB\n1 Low Boost 6\tdB\n2 5 -3 dB\n3 Output 2.5e1 x y\n",
                  {{0, "Output", "-3 dB"},
                   {1, "Low Boost", "6\tdB"},
                   {2, "5", "-3 dB"},
                   {3, "Output 2.5e1 x", "y"}}},
        ParseCase{"CommentsAndBlankLines", "# header\n\n  # indented\n7 Bypass 0\n", {{7, "Bypass", "0"}}},
        ParseCase{"Empty", "", {}},
        // As some editors begin a UTF-8 file.
        ParseCase{"ByteOrderMark",
                  "\xEF\xBB\xBF"
                  "0 Output 3\r\n",
                  {{0, "Output", "3"}}},
        ParseCase{"NoLineFeedAtTheEnd", "1 Output 2\n3 Output 4", {{1, "Output", "2"}, {3, "Output", "4"}}},
        // Sorted by frame; events at one frame keep the file's order.
        ParseCase{"Order",
                  "900 Output 1\n10 Output 2\n900 Output 3\n10 Bypass 0\n",
                  {{10, "Output", "2"}, {10, "Bypass", "0"}, {900, "Output", "1"}, {900, "Output", "3"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutomationParse, SortsAFileFarOutOfOrderByFrameAndKeepsTheFileOrderAtEachFrame) {
  // Frames falling and rising again over more events than one sorted piece holds, each frame given
  // twice with the line in its value.
  std::string text;
  const int64_t lines = 300'000;
  for (int64_t line = 1; line <= lines; ++line)
    text += std::to_string((line * 7919) % 100'000) + " Output " + std::to_string(line) + "\n";
  AutomationFile file;
  std::string error;
  ASSERT_TRUE(Parse(file, text, error)) << error;
  ASSERT_EQ(file.Events().size(), size_t(lines));
  for (size_t i = 1; i < file.Events().size(); ++i) {
    const AutomationEvent& a = file.Events()[i - 1];
    const AutomationEvent& b = file.Events()[i];
    ASSERT_TRUE(a.frame < b.frame || (a.frame == b.frame && a.line < b.line)) << i;
    ASSERT_EQ(std::to_string(b.line), file.Value(b)) << i;
  }
}

TEST(AutomationParse, CountsEventsPastTheLastFrameWithoutKeepingThemAndKeepsNoMoreThanItMay) {
  host::AutomationBounds bounds;
  bounds.lastFrame = 1000;
  bounds.maxEvents = 3;
  AutomationFile file;
  std::string error;
  std::istringstream in("1001 Output 1\n0 Output 2\n1000 Output 3\n5000 Unknown 9\n7 Output 4\n");
  ASSERT_TRUE(file.Parse(in, error, nullptr, bounds)) << error;
  EXPECT_EQ(file.Events().size(), 3u);
  EXPECT_EQ(file.Events().back().frame, 1000);
  EXPECT_EQ(file.EventsPastTheEnd(), 2u);

  std::istringstream more("1001 Output 1\n0 Output 2\n1000 Output 3\n7 Output 4\n8 Output 5\n");
  EXPECT_FALSE(file.Parse(more, error, nullptr, bounds));
  EXPECT_EQ(error, "line 5: more than 3 events fall within the render, the most velmo-host keeps");
}

// A line the reader cannot hold, as a file with no line feed (a device of zeros, say) gives.
const std::string kLongLine = "0 Output 1\n0 Output " + std::string(2 << 20, '1');

// A value with a NUL byte in it, which a C string would end at.
const std::string kNulInValue("0 Output 3\0abc\n", 15);

class AutomationError : public ::testing::TestWithParam<std::pair<std::string, const char*>> {};

TEST_P(AutomationError, NamesTheLine) {
  AutomationFile file;
  std::string error;
  EXPECT_FALSE(Parse(file, GetParam().first, error));
  EXPECT_NE(error.find(GetParam().second), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, AutomationError,
    ::testing::Values(std::make_pair("0 Output 1\nOutput 1\n", "line 2"),
                      std::make_pair("-5 Output 1\n", "'-5' is not a frame"),
                      std::make_pair("1.5 Output 1\n", "'1.5' is not a frame"),
                      std::make_pair("12 Output\n", "line 1"), std::make_pair("12,Output\n", "line 1"),
                      std::make_pair("99999999999999999999 Output 1\n", "not a frame"),
                      std::make_pair("9223372036854775808 Output 1\n", "not a frame"),
                      std::make_pair(kLongLine.c_str(), "line 2: longer than a line can be"),
                      std::make_pair(kNulInValue, "line 1: holds a NUL byte")));

// A long file that raises the stop flag once the parser has read its first part, as Ctrl-C would.
class InterruptingText : public std::streambuf {
public:
  InterruptingText(int64_t lines, size_t raiseAfter, volatile std::sig_atomic_t& flag)
      : mLines(lines), mRaiseAfter(raiseAfter), mFlag(flag) {}
  size_t Served() const { return mServed; }

protected:
  int_type underflow() override {
    if (mServed >= mRaiseAfter)
      mFlag = 1;
    mPiece.clear();
    while (mNext < mLines && mPiece.size() < 4096)
      mPiece += std::to_string(mNext++) + " Output -3\n";
    if (mPiece.empty())
      return traits_type::eof();
    mServed += mPiece.size();
    setg(mPiece.data(), mPiece.data(), mPiece.data() + mPiece.size());
    return traits_type::to_int_type(mPiece[0]);
  }

private:
  int64_t mLines;
  int64_t mNext = 0;
  size_t mRaiseAfter;
  size_t mServed = 0;
  volatile std::sig_atomic_t& mFlag;
  std::string mPiece;
};

TEST(AutomationStop, EndsTheParseAtOnceWithoutReadingOn) {
  volatile std::sig_atomic_t stop = 0;
  InterruptingText text(5'000'000, 3 << 20, stop); // about 80 MB
  std::istream in(&text);
  AutomationFile file;
  std::string error;
  EXPECT_FALSE(file.Parse(in, error, &stop));
  EXPECT_EQ(error, "interrupted");
  EXPECT_LT(text.Served(), size_t(5 << 20));
}

// A lookup over two parameters that counts what it is asked.
struct CountingLookup {
  int finds = 0;
  int reads = 0;
  host::ParameterLookup Lookup() {
    return {
        [this](const std::string& name, host::ParameterInfo& parameter, std::string& error) {
          ++finds;
          if (name != "Output" && name != "Bypass") {
            error = "unknown parameter '" + name + "'";
            return false;
          }
          parameter.id = name == "Output" ? "5" : "13";
          parameter.name = name;
          return true;
        },
        [this](const host::ParameterInfo&, const std::string& text, double& normalized, std::string& error) {
          ++reads;
          if (text == "loud") {
            error = "'loud' is not a number";
            return false;
          }
          normalized = std::stod(text);
          return true;
        }};
  }
};

TEST(AutomationResolve, FindsEachNameOnceAndReadsEveryValue) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += std::to_string(i) + (i % 2 ? " Output 0." : " Bypass 0.") + std::to_string(i % 10) + "\n";
  AutomationFile file;
  std::string error;
  ASSERT_TRUE(Parse(file, text, error)) << error;
  CountingLookup counting;
  std::vector<host::ResolvedEvent> events;
  ASSERT_TRUE(file.Resolve(counting.Lookup(), events, error)) << error;
  EXPECT_EQ(counting.finds, 2);
  EXPECT_EQ(counting.reads, 1000);
  ASSERT_EQ(events.size(), 1000u);
  EXPECT_EQ(events[3].frame, 3);
  EXPECT_STREQ(events[3].id, "5");
  EXPECT_EQ(events[3].normalized, 0.3);
  EXPECT_STREQ(events[4].id, "13");
}

TEST(AutomationResolve, NamesTheLineOfAnUnknownNameOrAValueRefused) {
  AutomationFile file;
  std::string error;
  ASSERT_TRUE(Parse(file, "5 Output 1\n\n2 Loudness 1\n0 Loudness 3\n", error)) << error;
  CountingLookup counting;
  std::vector<host::ResolvedEvent> events;
  EXPECT_FALSE(file.Resolve(counting.Lookup(), events, error));
  EXPECT_EQ(error, "line 3: unknown parameter 'Loudness'");

  ASSERT_TRUE(Parse(file, "5 Output 1\n0 Output loud\n", error)) << error;
  EXPECT_FALSE(file.Resolve(counting.Lookup(), events, error));
  EXPECT_EQ(error, "line 2: 'loud' is not a number");
}

// A name that ends in a number, with a value that is a word: "Band 2 on" reads first as "Band" and
// "2 on"; as there is no "Band", the number goes back to the name.
TEST(AutomationResolve, GivesANumberBackToTheNameWhenTheNameWithoutItIsUnknown) {
  const host::ParameterLookup lookup = {
      [](const std::string& name, host::ParameterInfo& parameter, std::string& error) {
        error = "unknown parameter '" + name + "'";
        parameter.id = name == "Band 2" ? "7" : "";
        return name == "Band 2";
      },
      [](const host::ParameterInfo&, const std::string& text, double& normalized, std::string& error) {
        error = "'" + text + "' is not on or off";
        normalized = 1.0;
        return text == "on";
      }};
  AutomationFile file;
  std::string error;
  std::vector<host::ResolvedEvent> events;
  ASSERT_TRUE(Parse(file, "0 Band 2 on\n5 Band 2 on\n", error)) << error;
  ASSERT_TRUE(file.Resolve(lookup, events, error)) << error;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_STREQ(events[1].id, "7");

  ASSERT_TRUE(Parse(file, "0 Band 2 on\n5 Band 3 on\n", error)) << error;
  EXPECT_FALSE(file.Resolve(lookup, events, error));
  EXPECT_EQ(error, "line 2: unknown parameter 'Band'");
  // Only a number taken from before the last word goes back: the commas say where the name ends.
  ASSERT_TRUE(Parse(file, "0, Band, 2 on\n", error)) << error;
  EXPECT_FALSE(file.Resolve(lookup, events, error));
  EXPECT_EQ(error, "line 1: unknown parameter 'Band'");
}

TEST(AutomationResolve, StopsWhenTheFlagIsRaised) {
  AutomationFile file;
  std::string error;
  ASSERT_TRUE(Parse(file, "0 Output 1\n", error)) << error;
  volatile std::sig_atomic_t stop = 1;
  CountingLookup counting;
  std::vector<host::ResolvedEvent> events;
  EXPECT_FALSE(file.Resolve(counting.Lookup(), events, error, &stop));
  EXPECT_EQ(error, "interrupted");
  EXPECT_EQ(counting.reads, 0);
}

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
