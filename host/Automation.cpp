#include "Automation.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <istream>
#include <limits>
#include <optional>
#include <streambuf>
#include <unordered_map>

#include "ParameterValue.h"

namespace host {

static_assert(kMaxAutomationEvents == 4194304, "the help gives the limit");

const char* const kAutomationFormatHelp =
    "Automation file: one event a line, FRAME PARAMETER VALUE, separated by blanks or by commas.\n"
    "  FRAME      a whole number of input frames from the start (0 is the first frame)\n"
    "  PARAMETER  a parameter's name (blanks allowed, case ignored) or its identifier\n"
    "  VALUE      a value as for --param: a number, alone or followed by the parameter's unit (with or\n"
    "             without a blank: 0 Output -3 dB), or one of its texts (see describe)\n"
    "  Blank lines and lines starting with # are skipped.\n"
    "Rule: the render runs in blocks of B = --block-size frames, starting at frames 0, B, 2B, ...\n"
    "  An event at frame F is applied just before the first block that starts at or after F, so it\n"
    "  takes effect at most B-1 frames late and never early. Events due before the same block apply\n"
    "  in the order of their frames, events at the same frame in file order, all of them after\n"
    "  --state-in and --param. An event that no block reaches (F after the start of the last block)\n"
    "  is ignored, and a note says how many were. Where the length of the render is known before it\n"
    "  starts (the embedded signal, an input whose header gives its frames, no --compensate-latency),\n"
    "  such events are only counted; of the others, a file may hold at most 4194304.\n";

namespace {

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
  int_type underflow() override {
    for (;;) {
      const ssize_t n = ::read(mFd, mData, sizeof mData);
      if (n > 0) {
        setg(mData, mData, mData + n);
        return traits_type::to_int_type(mData[0]);
      }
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

// Lines of a stream, read in large pieces; a line is a view into the reader's buffer until the next.
class LineReader {
public:
  explicit LineReader(std::istream& in) : mIn(in), mBuffer(kSize) {}

  // The next line without its line feed; false at the end, or with tooLong set for a line that does
  // not fit the buffer.
  bool Next(std::string_view& line, bool& tooLong) {
    tooLong = false;
    for (;;) {
      const char* begin = mBuffer.data() + mBegin;
      const char* feed = static_cast<const char*>(std::memchr(begin, '\n', mEnd - mBegin));
      if (feed) {
        line = std::string_view(begin, size_t(feed - begin));
        mBegin += line.size() + 1;
        return true;
      }
      if (mDone) {
        if (mBegin == mEnd)
          return false;
        line = std::string_view(begin, mEnd - mBegin);
        mBegin = mEnd;
        return true;
      }
      if (mBegin == 0 && mEnd == mBuffer.size()) {
        tooLong = true;
        return false;
      }
      std::memmove(mBuffer.data(), begin, mEnd - mBegin);
      mEnd -= mBegin;
      mBegin = 0;
      mIn.read(mBuffer.data() + mEnd, std::streamsize(mBuffer.size() - mEnd));
      mEnd += size_t(mIn.gcount());
      mDone = !mIn;
    }
  }

private:
  static constexpr size_t kSize = 1 << 20;
  std::istream& mIn;
  std::vector<char> mBuffer;
  size_t mBegin = 0;
  size_t mEnd = 0;
  bool mDone = false;
};

// Sorts by frame, then by line, which keeps the file's order at each frame. Most files are in order
// already. The others are sorted in pieces that are then merged, so that a raised stop flag ends the
// work within one piece or one merge rather than after all of it.
bool SortByFrame(std::deque<AutomationEvent>& events, StopFlag stop) {
  const auto earlier = [](const AutomationEvent& a, const AutomationEvent& b) {
    return a.frame != b.frame ? a.frame < b.frame : a.line < b.line;
  };
  if (std::is_sorted(events.begin(), events.end(), earlier))
    return true;
  constexpr size_t kPiece = 1 << 16;
  const size_t count = events.size();
  const auto at = [&](size_t index) { return events.begin() + std::ptrdiff_t(std::min(index, count)); };
  for (size_t begin = 0; begin < count; begin += kPiece) {
    if (Raised(stop))
      return false;
    std::sort(at(begin), at(begin + kPiece), earlier);
  }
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

bool AutomationFile::ParseLine(std::string_view raw, uint32_t number, std::string& error) {
  const std::string_view line = Trimmed(raw);
  if (line.empty() || line[0] == '#')
    return true;
  // Values are kept as C strings: one would end at the NUL and be taken for less than was written.
  if (line.find('\0') != std::string_view::npos) {
    error = LineText(number) + "holds a NUL byte";
    return false;
  }
  std::string_view frameText, parameter, value;
  bool numberTaken = false;
  const size_t comma = line.find(',');
  if (comma != std::string_view::npos) {
    const size_t last = line.rfind(',');
    if (comma == last) {
      error = LineText(number) + "expected FRAME, PARAMETER, VALUE";
      return false;
    }
    frameText = Trimmed(line.substr(0, comma));
    parameter = Trimmed(line.substr(comma + 1, last - comma - 1));
    value = Trimmed(line.substr(last + 1));
  } else {
    const auto blank = std::find_if(line.begin(), line.end(), IsBlank);
    if (blank == line.end()) {
      error = LineText(number) + "expected FRAME PARAMETER VALUE";
      return false;
    }
    const size_t first = size_t(blank - line.begin());
    const size_t last =
        line.size() - 1 - size_t(std::find_if(line.rbegin(), line.rend(), IsBlank) - line.rbegin());
    frameText = line.substr(0, first);
    parameter = Trimmed(line.substr(first, last - first));
    value = Trimmed(line.substr(last));
    // A value written with its unit apart ("-3 dB"): the number before a last word that is none is the
    // value's, while a name remains before it.
    const size_t gap = parameter.find_last_of(kBlanks);
    if (NumberLength(value) == 0 && gap != std::string_view::npos) {
      const std::string_view number = parameter.substr(gap + 1);
      if (NumberLength(number) == number.size()) {
        value = line.substr(size_t(number.data() - line.data()));
        parameter = Trimmed(parameter.substr(0, gap));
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
  if (parameter.empty() || value.empty()) {
    error = LineText(number) + "expected FRAME PARAMETER VALUE";
    return false;
  }
  if (event.frame > mBounds.lastFrame) {
    ++mPastTheEnd;
    return true;
  }
  if (mEvents.size() >= mBounds.maxEvents) {
    error = LineText(number) + "more than " + std::to_string(mBounds.maxEvents) +
            " events fall within the render, the most velmo-host keeps";
    return false;
  }
  auto found = mNameIndex.find(parameter);
  if (found == mNameIndex.end()) {
    found = mNameIndex.emplace(std::string(parameter), uint32_t(mNames.size())).first;
    mNames.push_back({std::string(parameter), number, false, {}});
  }
  event.parameter = found->second;
  event.line = number;
  event.numberTaken = numberTaken;
  mNames[found->second].numberTaken |= numberTaken;
  event.value = mValues.size();
  mValues.append(value);
  mValues.push_back('\0');
  mEvents.push_back(event);
  return true;
}

bool AutomationFile::Parse(std::istream& in, std::string& error, StopFlag stop,
                           const AutomationBounds& bounds) {
  *this = AutomationFile{};
  mBounds = bounds;
  LineReader reader(in);
  std::string_view line;
  bool tooLong = false;
  // Line numbers past 2^31 - 1 stay at that number; only messages show them.
  constexpr uint32_t kLastLineNumber = (1u << 31) - 1;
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
    if (!ParseLine(line, number, error))
      return false;
  }
  if (tooLong) {
    error = LineText(number + 1) + "longer than a line can be (1 MiB)";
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

bool AutomationFile::Read(const std::string& path, std::string& error, StopFlag stop,
                          const AutomationBounds& bounds) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read automation file '" + path + "': " + std::strerror(errno);
    return false;
  }
  DescriptorBuffer buffer(fd, stop);
  std::istream in(&buffer);
  const bool parsed = Parse(in, error, stop, bounds);
  close(fd);
  if (Raised(stop)) {
    error = "interrupted";
    return false;
  }
  if (buffer.ReadError() != 0) {
    error = "cannot read automation file '" + path + "': " + std::strerror(buffer.ReadError());
    return false;
  }
  if (!parsed)
    error = path + " " + error;
  return parsed;
}

bool AutomationFile::Resolve(const ParameterLookup& lookup, std::vector<ResolvedEvent>& events,
                             std::string& error, StopFlag stop) {
  events.clear();
  mLongerNames.clear();
  // Each distinct name once. One that is not found fails here, unless some event took a number from
  // its end: those are tried with the number put back, event by event below.
  std::vector<std::optional<std::string>> unknown(mNames.size()); // the lookup's message
  for (size_t i = 0; i < mNames.size(); ++i) {
    ParameterName& name = mNames[i];
    if (lookup.find(name.text, name.parameter, error))
      continue;
    if (!name.numberTaken) {
      error = LineText(name.firstLine) + error;
      return false;
    }
    unknown[i] = error;
  }
  std::unordered_map<std::string, size_t> longerIndex; // name with the number, into mLongerNames
  events.reserve(mEvents.size());
  std::string text;
  for (const AutomationEvent& event : mEvents) {
    if (Raised(stop)) {
      error = "interrupted";
      return false;
    }
    const ParameterInfo* parameter = &mNames[event.parameter].parameter;
    text.assign(Value(event));
    if (const std::optional<std::string>& notFound = unknown[event.parameter]) {
      // "Band 2 on" when "Band" is no parameter: the name "Band 2", the value "on".
      const size_t blank = text.find_first_of(kBlanks);
      if (!event.numberTaken || blank == std::string::npos) {
        error = LineText(event.line) + *notFound;
        return false;
      }
      const std::string longer = mNames[event.parameter].text + " " + text.substr(0, blank);
      auto found = longerIndex.find(longer);
      if (found == longerIndex.end()) {
        ParameterInfo info;
        std::string ignored;
        if (!lookup.find(longer, info, ignored)) {
          error = LineText(event.line) + *notFound;
          return false;
        }
        mLongerNames.push_back(std::move(info));
        found = longerIndex.emplace(longer, mLongerNames.size() - 1).first;
      }
      parameter = &mLongerNames[found->second];
      text = std::string(Trimmed(std::string_view(text).substr(blank)));
    }
    double normalized = 0.0;
    if (!lookup.read(*parameter, text, normalized, error)) {
      error = LineText(event.line) + error;
      return false;
    }
    events.push_back({event.frame, parameter->id.c_str(), normalized});
  }
  return true;
}

} // namespace host
