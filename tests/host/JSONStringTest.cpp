// describe --json's strings: UTF-8 kept as it is, and every byte outside well-formed UTF-8 written as
// \ufffd, one per byte.
#include <gtest/gtest.h>

#include "Describe.h"

namespace {

TEST(JSONString, KeepsWellFormedUTF8AndWritesEachOtherByteAsAnEscape) {
  const std::pair<std::string, std::string> cases[] = {
      {"Velmo", "\"Velmo\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\tline\nret\r\x01\x1f\x7f", "\"tab\\tline\\nret\\r\\u0001\\u001f\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9a \xef\xbf\xbd",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9a \xef\xbf\xbd\""},
      {"\xff", "\"\\ufffd\""},
      {"a\xc3", "\"a\\ufffd\""},                                // cut short at the end
      {"\xc3(", "\"\\ufffd(\""},                                // a lead byte without its continuation
      {"\x80\xbf", "\"\\ufffd\\ufffd\""},                       // continuation bytes alone
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                       // an overlong '/'
      {"\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},            // overlong in three bytes
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},            // a surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""}, // past U+10FFFF
      {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},             // U+10FFFF itself
      {std::string("a\0b", 3), "\"a\\u0000b\""},
  };
  for (const auto& [text, json] : cases)
    EXPECT_EQ(host::JSONString(text), json) << text;
}

} // namespace
