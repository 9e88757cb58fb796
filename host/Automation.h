// Parameter automation from a small text file, applied at block boundaries.
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HostInstance.h"

namespace host {

// The file's format, as the help text gives it.
extern const char* const kAutomationFormatHelp;

// Raised (set non-zero) by a signal handler to stop a long parse at once; may be null.
using StopFlag = const volatile std::sig_atomic_t*;

// One event of an automation file, its parameter found and its value read.
struct AutomationEvent {
  int64_t frame = 0;
  double normalized = 0.0;
  uint32_t parameter = 0; // which of the file's parameters
  uint32_t order = 0;     // its place among the events kept, which keeps the file's order at one frame
};

// How an automation file's names and values become an instance's parameters and normalised values.
// Each returns false with a message for a name or value it does not take.
struct ParameterLookup {
  std::function<bool(const std::string& name, ParameterInfo& parameter, std::string& error)> find;
  std::function<bool(const ParameterInfo& parameter, const std::string& text, double& normalized,
                     std::string& error)>
      read;
};

// The lookup through an instance: its parameters listed once, its own conversion for numbers.
ParameterLookup InstanceLookup(const Instance& instance);

// What a file may hold for one render: events after lastFrame, which no block reaches, are counted and
// not kept; more than maxEvents others fail the parse, so that an endless stream cannot take all memory.
struct AutomationBounds {
  int64_t lastFrame = std::numeric_limits<int64_t>::max();
  size_t maxEvents = std::numeric_limits<size_t>::max();
  // Why no last frame is known, for the limit's message ("--compensate-latency"); may be empty.
  std::string endUnknown;
};

// The most events a render keeps: some 170 MB at the peak of their reading (bench/AutomationBench).
constexpr size_t kMaxAutomationEvents = size_t(1) << 22;

// The longest line a file may hold, its line feed aside. A name, a text or a unit that velmo-host takes
// from an instance is at most 255 bytes, a frame 19 digits and a number some 30 characters for any
// value: a valid line needs well under 1 KiB, and the rest leaves room for blanks and separators.
constexpr size_t kMaxAutomationLineBytes = 4096;

class AutomationFile {
public:
  AutomationFile() = default;
  AutomationFile(const AutomationFile&) = delete;
  AutomationFile& operator=(const AutomationFile&) = delete;
  ~AutomationFile();

  // Opens the file that Read reads, so that a name that cannot be read is refused before the module
  // is loaded.
  bool Open(const std::string& path, std::string& error);
  // Parses the file Open opened, then closes it; the message names the file.
  bool Read(const ParameterLookup& lookup, std::string& error, StopFlag stop = nullptr,
            const AutomationBounds& bounds = {});
  // Parses the text line by line, each line checked as it is read: its frame, its parameter found and
  // its value read. Returns false with a message naming the first line that is malformed, too long,
  // names no parameter, holds a value its parameter does not take or is one event too many; or with
  // "interrupted" as soon as stop is raised. Events come back sorted by frame; events at the same
  // frame keep their order in the file.
  bool Parse(std::istream& in, const ParameterLookup& lookup, std::string& error, StopFlag stop = nullptr,
             const AutomationBounds& bounds = {});

  const std::deque<AutomationEvent>& Events() const { return mEvents; }
  // The well-formed events after the bounds' last frame, which are not kept.
  uint64_t EventsPastTheEnd() const { return mPastTheEnd; }
  // The identifier of the event's parameter, held by this file.
  const char* Id(const AutomationEvent& event) const { return mParameters[event.parameter].id.c_str(); }

private:
  // Looks names up by their text without making a string of each line's.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };

  bool ParseLine(std::string_view line, uint32_t number, const ParameterLookup& lookup, std::string& error);
  // The parameter a name finds, as an index into mParameters; false with the lookup's message.
  bool FindName(std::string_view name, const ParameterLookup& lookup, uint32_t& index, std::string& error);
  std::string LimitText() const;

  std::string mPath;
  int mFd = -1;
  AutomationBounds mBounds;
  std::deque<AutomationEvent> mEvents;
  uint64_t mPastTheEnd = 0;
  std::vector<ParameterInfo> mParameters; // each parameter the file names, once
  // Names as written, each found once; only so many are kept, since a file may spell one name in
  // countless ways (case and blanks are ignored).
  std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> mNameIndex;
};

// Walks sorted events alongside the blocks: before the block that starts at blockStart, every
// event whose frame is at or before blockStart is due.
template <typename Events> class AutomationCursor {
public:
  explicit AutomationCursor(const Events& events) : mEvents(events) {}
  // Calls apply for every event due before the block starting at blockStart.
  template <typename Apply> void ApplyDue(int64_t blockStart, Apply&& apply) {
    while (mNext < mEvents.size() && mEvents[mNext].frame <= blockStart)
      apply(mEvents[mNext++]);
  }
  size_t Remaining() const { return mEvents.size() - mNext; }

private:
  const Events& mEvents;
  size_t mNext = 0;
};

} // namespace host
