#pragma once
// Errors are values: a command body answers either a value or the exact
// error text that crosses the bridge. No exception leaves a body.
//
// Result<T> holds a T or a Failure; Result<void> holds nothing or a
// Failure, and `return {};` is its success. Another error type can stand in
// for Failure (Result<T, E>) where callers act on more than a text.
// TRY(expr) takes the value out of a Result, or returns its failure from
// the function it stands in.
#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace pm {

struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <typename T, typename E = Failure>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(E e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T release_value() { return std::get<0>(std::move(v_)); }

  // The error as a value, to hand on; error() is its text.
  const E& failure() const { return std::get<1>(v_); }
  const std::string& error() const
    requires std::same_as<E, Failure>
  {
    return failure().text;
  }

  // The same result with `f` applied to its error.
  template <typename F>
  Result map_failure(F&& f) && {
    if (ok()) return std::move(*this);
    return Result(std::forward<F>(f)(failure()));
  }

 private:
  std::variant<T, E> v_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E e) : failure_(std::move(e)) {}

  bool ok() const { return !failure_; }
  explicit operator bool() const { return ok(); }
  void release_value() {}

  const E& failure() const { return *failure_; }
  const std::string& error() const
    requires std::same_as<E, Failure>
  {
    return failure().text;
  }

 private:
  std::optional<E> failure_;
};

}  // namespace pm

// The value of a Result, moved out of it, or else its failure returned
// from the enclosing function, whose Result has the same error type. A
// statement expression (GCC's, which clang has too), so that the value
// can stand inside a larger expression.
#define TRY(expression)                                   \
  ({                                                      \
    auto&& pm_try_result_ = (expression);                 \
    if (!pm_try_result_) return pm_try_result_.failure(); \
    pm_try_result_.release_value();                       \
  })
