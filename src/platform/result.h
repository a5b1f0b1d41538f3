// Result<T>: a value or the text of an error, the one error type of this program.
//
// Errors travel as the text a user or the page will read (a catalogue entry, perhaps
// followed by ": " and the system's message), so there are no error codes to map.
// Result<void> carries only success or the error text. No exception crosses a module
// boundary: a module that calls a throwing library catches at its edge and returns one.
#ifndef FRAMORA_PLATFORM_RESULT_H_
#define FRAMORA_PLATFORM_RESULT_H_

#include <string>
#include <utility>
#include <variant>

namespace framora {

// The error side of a Result: the complete text of the error.
struct Failure {
  std::string text;
};

// Shorthand for returning an error: `return fail("...");`.
inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // REQUIRES: ok().
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  // REQUIRES: !ok().
  const std::string& error() const { return std::get<1>(state_).text; }

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.text)), ok_(false) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // REQUIRES: !ok().
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool ok_ = true;
};

}  // namespace framora

#endif  // FRAMORA_PLATFORM_RESULT_H_
