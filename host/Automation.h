// Parameter automation from a small text file, applied at block boundaries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// One line of an automation file: at frame, set parameter (a name or an identifier) to value (a
// text in the parameter's own units).
struct AutomationEvent {
  int64_t frame = 0;
  std::string parameter;
  std::string value;
  int line = 0; // where it stood in the file, for messages
};

// The file's format, as the help text gives it.
extern const char* const kAutomationFormatHelp;

// Parses the file's text. Returns false with a message naming the line for a malformed line.
// Events come back sorted by frame; events at the same frame keep their order in the file.
bool ParseAutomation(const std::string& text, std::vector<AutomationEvent>& events, std::string& error);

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
