// Small text helpers shared by the host's parsers.
#pragma once

#include <cctype>
#include <string>

namespace host {

// The text without leading and trailing white space.
inline std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
    ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
    --end;
  return text.substr(begin, end - begin);
}

} // namespace host
