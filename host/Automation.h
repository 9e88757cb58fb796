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

// Raised (set non-zero) by a signal handler to stop a long parse or resolution at once; may be null.
using StopFlag = const volatile std::sig_atomic_t*;

// One line of an automation file: at frame, set a parameter to a value. The parameter's name and the
// value's text are kept once in the file they came from, so that an event is a few words.
struct AutomationEvent {
  int64_t frame = 0;
  uint64_t value = 0; // where the value's text starts in the file's value texts
  // Where it stood in the file, for messages.
  uint32_t line : 31 = 0;
  // A line of blanks whose value begins with a number taken from before its last word ("-3 dB"): should
  // the name not be found, that number may end the name instead ("Band 2" "on").
  uint32_t numberTaken : 1 = 0;
  uint32_t parameter = 0; // which of the file's distinct parameter names
};

// An event with its parameter found and its value read, ready for the instance.
struct ResolvedEvent {
  int64_t frame = 0;
  const char* id = nullptr; // the parameter's identifier, held by the AutomationFile it came from
  double normalized = 0.0;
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
};

// The most events a render keeps: some 240 MB with what it makes of them (bench/AutomationBench).
constexpr size_t kMaxAutomationEvents = size_t(1) << 22;

class AutomationFile {
public:
  // Parses the file's text. Returns false with a message naming the line for a malformed line or for
  // one event too many, or with "interrupted" as soon as stop is raised. Events come back sorted by
  // frame; events at the same frame keep their order in the file.
  bool Parse(std::istream& in, std::string& error, StopFlag stop = nullptr,
             const AutomationBounds& bounds = {});
  // The same from a file; the message names the file.
  bool Read(const std::string& path, std::string& error, StopFlag stop = nullptr,
            const AutomationBounds& bounds = {});

  const std::deque<AutomationEvent>& Events() const { return mEvents; }
  // The well-formed events after the bounds' last frame, which are not kept.
  uint64_t EventsPastTheEnd() const { return mPastTheEnd; }
  const std::string& Name(const AutomationEvent& event) const { return mNames[event.parameter].text; }
  const char* Value(const AutomationEvent& event) const { return mValues.data() + event.value; }

  // Finds each distinct parameter name once, then reads every value against its parameter. False with
  // a message naming the line ("line 3: ..."), or "interrupted" as soon as stop is raised. The events'
  // identifiers point into this file.
  bool Resolve(const ParameterLookup& lookup, std::vector<ResolvedEvent>& events, std::string& error,
               StopFlag stop = nullptr);

private:
  struct ParameterName {
    std::string text;
    uint32_t firstLine = 0;
    bool numberTaken = false; // by one of its events
    ParameterInfo parameter;  // once resolved
  };
  // Looks names up by their text without making a string of each line's.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };

  bool ParseLine(std::string_view line, uint32_t number, std::string& error);

  AutomationBounds mBounds;
  std::deque<AutomationEvent> mEvents;
  uint64_t mPastTheEnd = 0;
  std::vector<ParameterName> mNames;
  std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> mNameIndex;
  std::string mValues; // every value's text, each ended by a NUL
  // Names that end in the number an event's value began with, as Resolve found them; a deque, since
  // the resolved events point at the identifiers.
  std::deque<ParameterInfo> mLongerNames;
};

// Walks sorted events alongside the blocks: before the block that starts at blockStart, every
// event whose frame is at or before blockStart is due.
template <typename Event> class AutomationCursor {
public:
  explicit AutomationCursor(const std::vector<Event>& events) : mEvents(events) {}
  // Calls apply for every event due before the block starting at blockStart.
  template <typename Apply> void ApplyDue(int64_t blockStart, Apply&& apply) {
    while (mNext < mEvents.size() && mEvents[mNext].frame <= blockStart)
      apply(mEvents[mNext++]);
  }
  size_t Remaining() const { return mEvents.size() - mNext; }

private:
  const std::vector<Event>& mEvents;
  size_t mNext = 0;
};

} // namespace host
