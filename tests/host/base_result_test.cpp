/*
 * Checks that a Result carries either a value or a failure, and that TRY unwraps the first or
 * returns the second from the enclosing function. Small functions that can fail are chained, so
 * the failure that comes out shows which step stopped the chain.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/result.hpp"

namespace pm {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return fail(std::string("not a digit: ") + c);
  return c - '0';
}

Result<void> check_even(int n) {
  if (n % 2 != 0) return fail("odd");
  return {};
}

// Two digits as a number; the first failure is the answer.
Result<int> two_digits(const std::string& s, int& evaluated) {
  // The inner parentheses make the comma an operator, so the counter rises each time TRY evaluates
  // its expression.
  const int tens = TRY((++evaluated, parse_digit(s[0])));
  TRY(check_even(tens));
  return tens * 10 + TRY(parse_digit(s[1]));
}

TEST(Result, TryHandsOnTheFirstFailureOrTheValue) {
  struct Case {
    std::string in;
    bool ok;
    std::string want;  // the number, or the failure's text
  };
  // "32" stops at the even check because its tens digit is 3; "4y" passes that check and fails on
  // the second digit.
  const Case cases[] = {
      {"42", true, "42"},
      {"x2", false, "not a digit: x"},
      {"32", false, "odd"},
      {"4y", false, "not a digit: y"},
  };
  for (const Case& c : cases) {
    int evaluated = 0;
    const Result<int> got = two_digits(c.in, evaluated);
    ASSERT_EQ(got.ok(), c.ok) << c.in;
    EXPECT_EQ(got ? std::to_string(*got) : got.error(), c.want) << c.in;
    EXPECT_EQ(evaluated, 1) << "the expression runs once: " << c.in;
  }
}

TEST(Result, TryMovesAValueThatCannotBeCopied) {
  auto make = [](bool ok) -> Result<std::unique_ptr<int>> {
    if (!ok) return fail("none");
    return std::make_unique<int>(7);
  };
  auto take = [&](bool ok) -> Result<int> {
    // A unique_ptr cannot be copied, so this compiles only if TRY moves the value out.
    std::unique_ptr<int> p = TRY(make(ok));
    return *p;
  };
  EXPECT_EQ(*take(true), 7);
  EXPECT_EQ(take(false).error(), "none");
}

TEST(Result, OtherErrorTypesAndChangedFailures) {
  enum class Code { gone, denied };
  auto find = [](bool ok) -> Result<int, Code> {
    if (!ok) return Code::denied;
    return 1;
  };
  // The value type changes from int to void on the way out; only the error type has to agree.
  auto twice = [&](bool ok) -> Result<void, Code> {
    TRY(find(ok));
    TRY(find(ok));
    return {};
  };
  EXPECT_TRUE(twice(true).ok());
  EXPECT_EQ(twice(false).failure(), Code::denied);

  auto with_io = [](const Failure& f) { return fail("io: " + f.text); };
  EXPECT_EQ(parse_digit('z').map_failure(with_io).error(), "io: not a digit: z");
  EXPECT_EQ(*parse_digit('5').map_failure(with_io), 5);
}

}  // namespace
}  // namespace pm
