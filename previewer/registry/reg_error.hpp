#pragma once
// Outcomes of registry store operations: a kind the caller can act on and a
// message for the log that names the store and the reason.
#include <string>
#include <utility>
#include <variant>

namespace pm::registry {

enum class RegErrc {
  not_found,         // the key or value is not there
  access_denied,     // the store cannot be written by this process
  damaged,           // the store file cannot be read as a store
  invalid_argument,  // a key path, name or text the store cannot hold
  io,                // any other system failure
};

struct RegError {
  RegErrc code;
  std::string message;
};

template <typename T>
class [[nodiscard]] RegResult {
 public:
  RegResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  RegResult(RegError e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const RegError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, RegError> v_;
};

struct Done {};
using RegStatus = RegResult<Done>;

}  // namespace pm::registry
