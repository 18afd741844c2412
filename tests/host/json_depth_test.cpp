#include <gtest/gtest.h>

#include <string>

#include "base/json_depth.hpp"

namespace pm {
namespace {

std::string nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonDepth, CountsOnlyStructureOutsideStrings) {
  const std::string deep_text = "\"" + std::string(100000, '[') + "\"";
  const struct {
    std::string text;
    bool deeper_than_3;
  } cases[] = {
      {"", false},
      {"\"plain\"", false},
      {nested(3), false},
      {nested(4), true},
      {nested(4, '{', '}'), true},
      {R"({"a":[{"b":[1]}]})", true},
      {R"({"a":[{"b":1}],"c":[{"d":2}]})", false},  // siblings do not add up
      {"{\"cmd\":\"x\",\"args\":{\"html\":" + deep_text + "}}", false},
      {R"({"s":"\"[[[[[\\"})", false},    // an escaped quote does not end the string
      {R"({"s":"\\"}[[[[]]]])", true},    // an escaped backslash does not hide the closing quote
      {"]]]]" + nested(3), false},         // stray closers never lower the count below zero
      {nested(100000), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_nests_deeper_than(c.text, 3), c.deeper_than_3) << c.text.substr(0, 60);
  }
}

}  // namespace
}  // namespace pm
