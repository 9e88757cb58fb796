// The automation file's format and the rule by which events meet blocks.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <streambuf>

#include "Automation.h"

namespace {

using host::AutomationEvent;
using host::AutomationFile;

// A lookup that takes every name as its own identifier, except the ones that start with "Unknown",
// and every value but "loud", whose text it keeps: an event's normalised value says which text it was.
struct RecordingLookup {
  std::vector<std::string> texts;
  int finds = 0;
  host::ParameterLookup Lookup() {
    return {
        [this](const std::string& name, host::ParameterInfo& parameter, std::string& error) {
          ++finds;
          error = "unknown parameter '" + name + "'";
          parameter.id = name;
          return name.rfind("Unknown", 0) != 0;
        },
        [this](const host::ParameterInfo&, const std::string& text, double& normalized, std::string& error) {
          error = "'" + text + "' is not a value";
          normalized = double(texts.size());
          texts.push_back(text);
          return text != "loud";
        }};
  }
  std::string Value(const AutomationEvent& event) const { return texts.at(size_t(event.normalized)); }
};

bool Parse(AutomationFile& file, RecordingLookup& lookup, const std::string& text, std::string& error,
           const host::AutomationBounds& bounds = {}) {
  std::istringstream in(text);
  return file.Parse(in, lookup.Lookup(), error, nullptr, bounds);
}

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<std::tuple<int64_t, std::string, std::string>> events; // frame, parameter, value
};
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class AutomationParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AutomationParse, ReadsEveryLineItShould) {
  AutomationFile file;
  RecordingLookup lookup;
  std::string error;
  ASSERT_TRUE(Parse(file, lookup, GetParam().text, error)) << error;
  const std::deque<AutomationEvent>& events = file.Events();
  ASSERT_EQ(events.size(), GetParam().events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& [frame, parameter, value] = GetParam().events[i];
    EXPECT_EQ(events[i].frame, frame);
    EXPECT_EQ(file.Id(events[i]), parameter);
    EXPECT_EQ(lookup.Value(events[i]), value);
  }
}

// The longest line a file may hold: a value padded with zeros to the limit.
const std::string kLongestLine = "7 Output " + std::string(host::kMaxAutomationLineBytes - 10, '0') + "3";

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
        ParseCase{"LongestLine",
                  kLongestLine + "\n" + kLongestLine,
                  {{7, "Output", kLongestLine.substr(9)}, {7, "Output", kLongestLine.substr(9)}}},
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
  RecordingLookup lookup;
  std::string error;
  ASSERT_TRUE(Parse(file, lookup, text, error)) << error;
  ASSERT_EQ(file.Events().size(), size_t(lines));
  for (size_t i = 1; i < file.Events().size(); ++i) {
    const AutomationEvent& a = file.Events()[i - 1];
    const AutomationEvent& b = file.Events()[i];
    ASSERT_TRUE(a.frame < b.frame ||
                (a.frame == b.frame && std::stoll(lookup.Value(a)) < std::stoll(lookup.Value(b))))
        << i;
    ASSERT_EQ(b.frame, std::stoll(lookup.Value(b)) * 7919 % 100'000) << i;
  }
}

TEST(AutomationParse, CountsEventsPastTheLastFrameWithoutKeepingThemAndKeepsNoMoreThanItMay) {
  host::AutomationBounds bounds;
  bounds.lastFrame = 1000;
  bounds.maxEvents = 3;
  AutomationFile file;
  RecordingLookup lookup;
  std::string error;
  ASSERT_TRUE(Parse(file, lookup, "1001 Output 1\n0 Output 2\n1000 Output 3\n5000 Output 9\n7 Output 4\n",
                    error, bounds))
      << error;
  EXPECT_EQ(file.Events().size(), 3u);
  EXPECT_EQ(file.Events().back().frame, 1000);
  EXPECT_EQ(file.EventsPastTheEnd(), 2u);

  const std::string more = "1001 Output 1\n0 Output 2\n1000 Output 3\n7 Output 4\n8 Output 5\n";
  EXPECT_FALSE(Parse(file, lookup, more, error, bounds));
  EXPECT_EQ(error, "line 5: more than 3 events at frames up to 1000, where the last block starts, the most "
                   "velmo-host keeps");
  // Where no last frame is known, every event counts, and the message says so and why.
  bounds.lastFrame = std::numeric_limits<int64_t>::max();
  bounds.endUnknown = "--compensate-latency";
  EXPECT_FALSE(Parse(file, lookup, more, error, bounds));
  EXPECT_EQ(error, "line 4: more than 3 events, the most velmo-host keeps; every event counts, as the end of "
                   "the render is not known before it starts (--compensate-latency)");
}

// A line the reader cannot hold, as a file with no line feed (a device of zeros, say) gives.
const std::string kLongLine = "0 Output 1\n0 Output " + std::string(2 << 20, '1');

// A value with a NUL byte in it, which a C string would end at.
const std::string kNulInValue("0 Output 3\0abc\n", 15);

class AutomationError : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

// Each line is checked as it is read, past the last frame too: the first bad line is the one named.
TEST_P(AutomationError, NamesTheFirstBadLine) {
  AutomationFile file;
  RecordingLookup lookup;
  std::string error;
  host::AutomationBounds bounds;
  bounds.lastFrame = 1000;
  EXPECT_FALSE(Parse(file, lookup, GetParam().first + "\n0 Unknown 2\n", error, bounds));
  EXPECT_EQ(error.substr(0, GetParam().second.size()), GetParam().second) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, AutomationError,
    ::testing::Values(
        std::make_pair("0 Output 1\nOutput 1", "line 2: 'Output' is not a frame"),
        std::make_pair("-5 Output 1", "line 1: '-5' is not a frame"),
        std::make_pair("1.5 Output 1", "line 1: '1.5' is not a frame"),
        std::make_pair("12 Output", "line 1: expected"), std::make_pair("12,Output", "line 1"),
        std::make_pair("99999999999999999999 Output 1", "line 1: '99999999999999999999' is not a frame"),
        std::make_pair("9223372036854775808 Output 1", "line 1: '9223372036854775808' is not a frame"),
        std::make_pair("5000 Unknown 9", "line 1: unknown parameter 'Unknown'"),
        std::make_pair("0 Output 1\n5000 Output loud", "line 2: 'loud' is not a value"),
        std::make_pair(kLongLine, "line 2: longer than the 4096 bytes a line may hold"),
        std::make_pair(kLongestLine + "0", "line 1: longer than the 4096 bytes a line may hold"),
        std::make_pair("0 Output 1\n0 " + std::string(20'000, 'n') + " 1", "line 2: longer than"),
        std::make_pair(kNulInValue, "line 1: holds a NUL byte")));

// An endless text of events, whose first lines are given: the parser must stop at the first bad line
// after reading little of it.
class EndlessText : public std::streambuf {
public:
  EndlessText(std::string first, std::string line) : mPiece(std::move(first)), mLine(std::move(line)) {}
  size_t Served() const { return mServed; }

protected:
  int_type underflow() override {
    if (mServed > 0) {
      mPiece.clear();
      while (mPiece.size() < 4096)
        mPiece += mLine;
    }
    mServed += mPiece.size();
    setg(mPiece.data(), mPiece.data(), mPiece.data() + mPiece.size());
    return traits_type::to_int_type(mPiece[0]);
  }

private:
  std::string mPiece;
  std::string mLine;
  size_t mServed = 0;
};

TEST(AutomationParse, StopsReadingAtTheFirstBadLineOfAnEndlessText) {
  const std::pair<std::string, std::string> cases[] = {
      {"0 Unknown 3\n", "line 1: unknown parameter 'Unknown'"},
      {"0 Output 1\n0 Output loud\n", "line 2: 'loud' is not a value"},
      // A line that never ends, as a device of zeros gives: refused once the most a line holds is in.
      {"0 Output 1\n0 Output ", "line 2: longer than the 4096 bytes a line may hold"}};
  for (const auto& [first, message] : cases) {
    EndlessText text(first, first.back() == '\n' ? "0 Output 1\n" : "0");
    std::istream in(&text);
    AutomationFile file;
    RecordingLookup lookup;
    std::string error;
    EXPECT_FALSE(file.Parse(in, lookup.Lookup(), error));
    EXPECT_EQ(error, message);
    EXPECT_LT(text.Served(), size_t(1) << 17) << message;
  }
}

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
  RecordingLookup lookup;
  std::string error;
  EXPECT_FALSE(file.Parse(in, lookup.Lookup(), error, &stop));
  EXPECT_EQ(error, "interrupted");
  EXPECT_LT(text.Served(), size_t(5 << 20));
}

// Two parameters, under several spellings.
struct CountingLookup {
  int finds = 0;
  int reads = 0;
  host::ParameterLookup Lookup() {
    return {[this](const std::string& name, host::ParameterInfo& parameter, std::string& error) {
              ++finds;
              error = "unknown parameter '" + name + "'";
              parameter.id = name == "Output" || name == "output" ? "5" : "13";
              return name == "Output" || name == "output" || name == "Bypass";
            },
            [this](const host::ParameterInfo&, const std::string& text, double& normalized, std::string&) {
              ++reads;
              normalized = std::stod(text);
              return true;
            }};
  }
};

TEST(AutomationParse, FindsEachNameOnceAndReadsEveryValue) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += std::to_string(i) +
            (i % 3 == 0   ? " Bypass 0."
             : i % 3 == 1 ? " Output 0."
                          : " output 0.") +
            std::to_string(i % 10) + "\n";
  AutomationFile file;
  CountingLookup counting;
  std::string error;
  std::istringstream in(text);
  ASSERT_TRUE(file.Parse(in, counting.Lookup(), error)) << error;
  EXPECT_EQ(counting.finds, 3);
  EXPECT_EQ(counting.reads, 1000);
  const std::deque<AutomationEvent>& events = file.Events();
  ASSERT_EQ(events.size(), 1000u);
  EXPECT_EQ(events[4].frame, 4);
  EXPECT_STREQ(file.Id(events[4]), "5");
  EXPECT_STREQ(file.Id(events[5]), "5");
  EXPECT_EQ(events[4].normalized, 0.4);
  EXPECT_STREQ(file.Id(events[6]), "13");
  // Two spellings of one parameter are one parameter.
  EXPECT_EQ(events[4].parameter, events[5].parameter);
}

// A name that ends in a number, with a value that is a word: "Band 2 on" reads first as "Band" and
// "2 on"; as there is no "Band", the number goes back to the name.
TEST(AutomationParse, GivesANumberBackToTheNameWhenTheNameWithoutItIsUnknown) {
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
  const auto parse = [&](AutomationFile& file, const char* text, std::string& error) {
    std::istringstream in(text);
    return file.Parse(in, lookup, error);
  };
  AutomationFile file;
  std::string error;
  ASSERT_TRUE(parse(file, "0 Band 2 on\n5 Band 2 on\n", error)) << error;
  ASSERT_EQ(file.Events().size(), 2u);
  EXPECT_STREQ(file.Id(file.Events()[1]), "7");

  EXPECT_FALSE(parse(file, "0 Band 2 on\n5 Band 3 on\n", error));
  EXPECT_EQ(error, "line 2: unknown parameter 'Band'");
  EXPECT_FALSE(parse(file, "0 Band 2 off\n", error));
  EXPECT_EQ(error, "line 1: 'off' is not on or off");
  // Only a number taken from before the last word goes back: the commas say where the name ends.
  EXPECT_FALSE(parse(file, "0, Band, 2 on\n", error));
  EXPECT_EQ(error, "line 1: unknown parameter 'Band'");
}

TEST(AutomationCursor, AppliesEachEventBeforeTheFirstBlockStartingAtOrAfterIt) {
  struct Event {
    int64_t frame;
  };
  const std::vector<Event> events = {{0}, {1}, {511}, {512}, {513}, {2000}};
  host::AutomationCursor<std::vector<Event>> cursor(events);
  std::vector<std::pair<int64_t, int64_t>> applied; // block start, event frame
  for (int64_t start = 0; start < 1536; start += 512)
    cursor.ApplyDue(start, [&](const Event& e) { applied.emplace_back(start, e.frame); });
  const std::vector<std::pair<int64_t, int64_t>> expected = {
      {0, 0}, {512, 1}, {512, 511}, {512, 512}, {1024, 513}};
  EXPECT_EQ(applied, expected);
  EXPECT_EQ(cursor.Remaining(), 1u);
}

} // namespace
