/*
 * Turns an automation file of FRAME PARAMETER VALUE lines into a list of parameter events sorted
 * by frame. Open keeps the file's descriptor. Read wraps it in a DescriptorBuffer and an istream,
 * then Parse clears the previous results and passes each line from LineReader to ParseLine.
 * ParseLine splits the line, resolves the name through FindName, which fills mParameters and
 * caches spellings in mNameIndex, and converts the value with the lookup. It then either counts
 * the event as past the end or appends it with its place in the file, and SortByFrame orders the
 * kept events at the end. A raised stop flag ends reading, parsing or sorting with "interrupted".
 */
#include "Automation.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <istream>
#include <limits>
#include <streambuf>
#include <unordered_map>

#include "ParameterValue.h"

namespace host {

// These tie the numbers written into the help text to the constants, so changing a limit fails to
// compile until the text is changed to match.
static_assert(kMaxAutomationEvents == 4194304, "the help gives the limit");
static_assert(kMaxAutomationLineBytes == 4096, "the help gives the longest line");

const char* const kAutomationFormatHelp =
    "Automation file: one event a line, FRAME PARAMETER VALUE, separated by blanks or by commas.\n"
    "  FRAME      a whole number of input frames from the start (0 is the first frame)\n"
    "  PARAMETER  a parameter's name (blanks allowed, case ignored) or its identifier\n"
    "  VALUE      a value as for --param: a number, alone or followed by the parameter's unit (with or\n"
    "             without a blank: 0 Output -3 dB), or one of its texts (see describe)\n"
    "  Blank lines and lines starting with # are skipped. A line holds at most 4096 bytes before its\n"
    "  line feed. Each line is checked as it is read (frame, name and value): the first bad line is\n"
    "  the one refused.\n"
    "Rule: the render runs in blocks of B = --block-size frames, starting at frames 0, B, 2B, ...\n"
    "  An event at frame F sets its parameter just before the first block that starts at or after F:\n"
    "  at F when F is a multiple of B, else up to B-1 frames later, never earlier. Events due before\n"
    "  the same block apply in the order of their frames, events at the same frame in file order, all\n"
    "  of them after --state-in and --param. How soon the sound follows is the effect's own: Velmo's\n"
    "  switches act at once and its Output glides over a few milliseconds, whatever B is, but its Low\n"
    "  Boost, Mid Boost and Mid Cut close a fixed share of the way to a new value at each block (at\n"
    "  48 kHz about 10 % for Low Boost, 19 % for the others), so they take some 45 and 22 blocks to\n"
    "  come within 1 % of it: about 0.5 and 0.25 s at the default B of 512, but 60 and 30 s at -b 65536.\n"
    "  An event that no block reaches (F after the start of the last block) is ignored, and a note\n"
    "  says how many were. Where the length of the render is known before it starts (the embedded\n"
    "  signal, an input whose header gives its frames, no --compensate-latency), such events are\n"
    "  only counted and a file may hold at most 4194304 others; otherwise at most 4194304 in all.\n";

namespace {

// A null flag is never raised, so callers may pass none.
bool Raised(StopFlag stop) {
  return stop && *stop;
}

// A file read through its descriptor. std::filebuf reads again when a signal interrupts a read, so a
// pipe that has gone quiet would keep it waiting; this one ends the stream once the stop flag is raised.
// A failed read ends it too, and is kept for the message.
class DescriptorBuffer : public std::streambuf {
public:
  DescriptorBuffer(int fd, StopFlag stop) : mFd(fd), mStop(stop) {}
  int ReadError() const { return mReadError; }

protected:
  // Fills the buffer with up to 64 KiB per read. A read of 0 bytes is the end of the file.
  int_type underflow() override {
    for (;;) {
      const ssize_t n = ::read(mFd, mData, sizeof mData);
      if (n > 0) {
        setg(mData, mData, mData + n);
        return traits_type::to_int_type(mData[0]);
      }
      // An interrupted read is retried only while the stop flag is down. Once the flag is raised,
      // the stream ends with no error recorded, and Read reports "interrupted" instead.
      if (n < 0 && errno == EINTR && !Raised(mStop))
        continue;
      if (n < 0 && errno != EINTR)
        mReadError = errno;
      return traits_type::eof();
    }
  }

private:
  int mFd;
  StopFlag mStop;
  int mReadError = 0;
  char mData[1 << 16];
};

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// What IsBlank takes within a line.
constexpr const char* kBlanks = " \t\v\f\r";

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// Takes only digits, so a sign, a blank or a decimal point fails, while leading zeros pass. The
// bound check rejects any value past int64 before it overflows: "9223372036854775807" passes
// (922337203685477580 is not above (max-7)/10 = 922337203685477580), but "…808" fails because it
// is above (max-8)/10 = 922337203685477579.
bool ParseFrame(std::string_view text, int64_t& frame) {
  if (text.empty())
    return false;
  int64_t value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return false;
    const int digit = c - '0';
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  frame = value;
  return true;
}

std::string LineText(uint32_t number) {
  return "line " + std::to_string(number) + ": ";
}

// Lines of a stream, read in pieces; a line is a view into the reader's buffer until the next. A
// line longer than kMaxAutomationLineBytes ends the reading as soon as that many bytes of it are in.
class LineReader {
public:
  explicit LineReader(std::istream& in) : mIn(in), mBuffer(kSize) {}

  // The next line without its line feed; false at the end, or with tooLong set for a line too long.
  bool Next(std::string_view& line, bool& tooLong) {
    tooLong = false;
    for (;;) {
      const char* begin = mBuffer.data() + mBegin;
      const size_t held = mEnd - mBegin;
      const char* feed =
          static_cast<const char*>(std::memchr(begin, '\n', std::min(held, kMaxAutomationLineBytes + 1)));
      if (feed) {
        line = std::string_view(begin, size_t(feed - begin));
        mBegin += line.size() + 1;
        return true;
      }
      // This test comes before the end check, so a last line of more than 4096 bytes with no feed
      // is also refused.
      if (held > kMaxAutomationLineBytes) {
        tooLong = true;
        return false;
      }
      // At the end, whatever remains without a feed is returned as the last line.
      if (mDone) {
        if (held == 0)
          return false;
        line = std::string_view(begin, held);
        mBegin = mEnd;
        return true;
      }
      // Moves the unfinished line to the front and fills the rest. Because kSize exceeds the line
      // limit, there is always room to read on until a feed or the limit is reached. Earlier views
      // into the buffer become invalid here.
      std::memmove(mBuffer.data(), begin, held);
      mEnd = held;
      mBegin = 0;
      mIn.read(mBuffer.data() + mEnd, std::streamsize(mBuffer.size() - mEnd));
      mEnd += size_t(mIn.gcount());
      // A short read sets the stream's failbit, so no further read is tried. The bytes it did
      // deliver are still split into lines.
      mDone = !mIn;
    }
  }

private:
  static constexpr size_t kSize = 1 << 16;
  static_assert(kSize > kMaxAutomationLineBytes, "a whole line and its feed fit");
  std::istream& mIn;
  std::vector<char> mBuffer;
  size_t mBegin = 0;
  size_t mEnd = 0;
  bool mDone = false;
};

// Sorts by frame, then by place in the file, which keeps the file's order at each frame. Most files are in
// order already. The others are sorted in pieces that are then merged, so that a raised stop flag ends the
// work within one piece or one merge rather than after all of it.
bool SortByFrame(std::deque<AutomationEvent>& events, StopFlag stop) {
  // Each kept event has a distinct order, so this is a total order and the unstable std::sort
  // still gives one result.
  const auto earlier = [](const AutomationEvent& a, const AutomationEvent& b) {
    return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
  };
  if (std::is_sorted(events.begin(), events.end(), earlier))
    return true;
  constexpr size_t kPiece = 1 << 16;
  const size_t count = events.size();
  // Clamps indices to the end, so the last piece or merge may be short.
  const auto at = [&](size_t index) { return events.begin() + std::ptrdiff_t(std::min(index, count)); };
  for (size_t begin = 0; begin < count; begin += kPiece) {
    if (Raised(stop))
      return false;
    std::sort(at(begin), at(begin + kPiece), earlier);
  }
  // Bottom-up merging with doubling widths. For 150000 events there are three pieces; width 65536
  // merges the first two and skips the third, which has no partner, and width 131072 merges
  // [0,131072) with [131072,150000).
  for (size_t width = kPiece; width < count; width *= 2) {
    for (size_t begin = 0; begin + width < count; begin += 2 * width) {
      if (Raised(stop))
        return false;
      std::inplace_merge(at(begin), at(begin + width), at(begin + 2 * width), earlier);
    }
  }
  return true;
}

} // namespace

ParameterLookup InstanceLookup(const Instance& instance) {
  // The parameter list is copied into the finder, but the reader holds the instance by reference,
  // so the instance must outlive the lookup.
  return {
      [parameters = instance.Parameters()](const std::string& name, ParameterInfo& found,
                                           std::string& error) {
        const auto parameter = FindParameter(parameters, name);
        if (!parameter) {
          error = UnknownParameterMessage(parameters, name);
          return false;
        }
        found = *parameter;
        return true;
      },
      [&instance](const ParameterInfo& parameter, const std::string& text, double& normalized,
                  std::string& error) { return instance.ValueFromText(parameter, text, normalized, error); }};
}

AutomationFile::~AutomationFile() {
  if (mFd >= 0)
    close(mFd);
}

bool AutomationFile::FindName(std::string_view name, const ParameterLookup& lookup, uint32_t& index,
                              std::string& error) {
  constexpr size_t kMostNamesKept = 256;
  // A cached spelling skips the lookup entirely.
  if (const auto found = mNameIndex.find(name); found != mNameIndex.end()) {
    index = found->second;
    return true;
  }
  ParameterInfo parameter;
  if (!lookup.find(std::string(name), parameter, error))
    return false;
  // Different spellings that resolve to the same identifier share one mParameters entry, and
  // events store that entry's index.
  const auto same = std::find_if(mParameters.begin(), mParameters.end(),
                                 [&](const ParameterInfo& known) { return known.id == parameter.id; });
  index = uint32_t(same - mParameters.begin());
  if (same == mParameters.end())
    mParameters.push_back(std::move(parameter));
  // At most 256 spellings are cached. Names beyond that go through lookup.find on every line but
  // still share entries by identifier.
  if (mNameIndex.size() < kMostNamesKept)
    mNameIndex.emplace(std::string(name), index);
  return true;
}

std::string AutomationFile::LimitText() const {
  const std::string most = std::to_string(mBounds.maxEvents);
  // A lastFrame of the int64 maximum means the render's end is unknown, so every event counts
  // against the limit.
  if (mBounds.lastFrame != std::numeric_limits<int64_t>::max())
    return "more than " + most + " events at frames up to " + std::to_string(mBounds.lastFrame) +
           ", where the last block starts, the most velmo-host keeps";
  return "more than " + most + " events, the most velmo-host keeps; every event counts, as the end of the " +
         "render is not known before it starts" +
         (mBounds.endUnknown.empty() ? std::string() : " (" + mBounds.endUnknown + ")");
}

bool AutomationFile::ParseLine(std::string_view raw, uint32_t number, const ParameterLookup& lookup,
                               std::string& error) {
  const std::string_view line = Trimmed(raw);
  if (line.empty() || line[0] == '#')
    return true;
  // Names and values reach the instance as C strings: one would end at the NUL and be taken for less
  // than was written.
  if (line.find('\0') != std::string_view::npos) {
    error = LineText(number) + "holds a NUL byte";
    return false;
  }
  std::string_view frameText, name, value;
  bool numberTaken = false;
  // With commas, the first and the last comma split the line, so any commas between them stay in
  // the name. A single comma is refused.
  const size_t comma = line.find(',');
  if (comma != std::string_view::npos) {
    const size_t last = line.rfind(',');
    if (comma == last) {
      error = LineText(number) + "expected FRAME, PARAMETER, VALUE";
      return false;
    }
    frameText = Trimmed(line.substr(0, comma));
    name = Trimmed(line.substr(comma + 1, last - comma - 1));
    value = Trimmed(line.substr(last + 1));
  } else {
    const auto blank = std::find_if(line.begin(), line.end(), IsBlank);
    if (blank == line.end()) {
      error = LineText(number) + "expected FRAME PARAMETER VALUE";
      return false;
    }
    // Without commas, the first blank ends the frame and the last blank starts the value. For "0
    // Output -3 dB" this gives the name "Output -3" and the value "dB", which the step below
    // corrects.
    const size_t first = size_t(blank - line.begin());
    const size_t last =
        line.size() - 1 - size_t(std::find_if(line.rbegin(), line.rend(), IsBlank) - line.rbegin());
    frameText = line.substr(0, first);
    name = Trimmed(line.substr(first, last - first));
    value = Trimmed(line.substr(last));
    // A value written with its unit apart ("-3 dB"): the number before a last word that is none is the
    // value's, while a name remains before it.
    const size_t gap = name.find_last_of(kBlanks);
    // "dB" is not a number but "-3" is, so the value becomes "-3 dB" and the name "Output".
    if (NumberLength(value) == 0 && gap != std::string_view::npos) {
      const std::string_view taken = name.substr(gap + 1);
      if (NumberLength(taken) == taken.size()) {
        value = line.substr(size_t(taken.data() - line.data()));
        name = Trimmed(name.substr(0, gap));
        numberTaken = true;
      }
    }
  }
  AutomationEvent event;
  if (!ParseFrame(frameText, event.frame)) {
    error =
        LineText(number) + "'" + std::string(frameText) + "' is not a frame number (a whole number from 0)";
    return false;
  }
  if (name.empty() || value.empty()) {
    error = LineText(number) + "expected FRAME PARAMETER VALUE";
    return false;
  }
  if (!FindName(name, lookup, event.parameter, error)) {
    // "Band 2 on" when "Band" is no parameter: the name "Band 2", the value "on".
    const size_t blank = value.find_first_of(kBlanks);
    std::string ignored;
    // The retry is only tried after the split above. For "0 Band 2 on", the name "Band" fails, and
    // "Band 2" is looked up with the value "on". The first lookup's error is the one reported if
    // the retry fails too.
    if (!numberTaken || blank == std::string_view::npos ||
        !FindName(std::string(name) + " " + std::string(value.substr(0, blank)), lookup, event.parameter,
                  ignored)) {
      error = LineText(number) + error;
      return false;
    }
    value = Trimmed(value.substr(blank));
  }
  if (!lookup.read(mParameters[event.parameter], std::string(value), event.normalized, error)) {
    error = LineText(number) + error;
    return false;
  }
  // Events past the last block start are still fully checked, but they are only counted and do not
  // use the event limit.
  if (event.frame > mBounds.lastFrame) {
    ++mPastTheEnd;
    return true;
  }
  if (mEvents.size() >= mBounds.maxEvents) {
    error = LineText(number) + LimitText();
    return false;
  }
  // The place among the kept events, which keeps file order at equal frames after sorting.
  event.order = uint32_t(mEvents.size());
  mEvents.push_back(event);
  return true;
}

bool AutomationFile::Parse(std::istream& in, const ParameterLookup& lookup, std::string& error, StopFlag stop,
                           const AutomationBounds& bounds) {
  // Every result is reset, so the object can parse again.
  mBounds = bounds;
  mEvents.clear();
  mPastTheEnd = 0;
  mParameters.clear();
  mNameIndex.clear();
  LineReader reader(in);
  std::string_view line;
  bool tooLong = false;
  // Line numbers past 2^32 - 2 stay at that number; only messages show them.
  constexpr uint32_t kLastLineNumber = std::numeric_limits<uint32_t>::max() - 1;
  uint32_t number = 0;
  while (reader.Next(line, tooLong)) {
    if (Raised(stop)) {
      error = "interrupted";
      return false;
    }
    // The byte order mark some editors begin a UTF-8 file with.
    if (number == 0 && line.substr(0, 3) == "\xEF\xBB\xBF")
      line.remove_prefix(3);
    if (number < kLastLineNumber)
      ++number;
    if (!ParseLine(line, number, lookup, error))
      return false;
  }
  // The refused line is the one after the last line read.
  if (tooLong) {
    error = LineText(number + 1) + "longer than the " + std::to_string(kMaxAutomationLineBytes) +
            " bytes a line may hold";
    return false;
  }
  if (in.bad()) {
    error = "reading failed after line " + std::to_string(number);
    return false;
  }
  if (!SortByFrame(mEvents, stop)) {
    error = "interrupted";
    return false;
  }
  return true;
}

// Closes an earlier descriptor first. O_CLOEXEC keeps the descriptor from passing to programs
// started through exec.
bool AutomationFile::Open(const std::string& path, std::string& error) {
  if (mFd >= 0)
    close(mFd);
  mPath = path;
  mFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (mFd < 0) {
    error = "cannot read automation file '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

bool AutomationFile::Read(const ParameterLookup& lookup, std::string& error, StopFlag stop,
                          const AutomationBounds& bounds) {
  DescriptorBuffer buffer(mFd, stop);
  std::istream in(&buffer);
  const bool parsed = Parse(in, lookup, error, stop, bounds);
  // The descriptor is closed whatever the outcome, so each Read needs its own Open.
  close(mFd);
  mFd = -1;
  // A raised stop flag outranks any other message, since parsing may have ended early because of
  // it.
  if (Raised(stop)) {
    error = "interrupted";
    return false;
  }
  // A read error replaces the parser's message, because the stream ended at the failure and not at
  // the file's end.
  if (buffer.ReadError() != 0) {
    error = "cannot read automation file '" + mPath + "': " + std::strerror(buffer.ReadError());
    return false;
  }
  // Parse messages gain the file's path. Read errors and interruptions above already carry their
  // own text.
  if (!parsed)
    error = mPath + " " + error;
  return parsed;
}

} // namespace host
